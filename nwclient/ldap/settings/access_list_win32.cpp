#include "nwclient/ldap/settings/access_list_win32.h"

#include "nwclient/ldap/wldap32/wide_text_win32.h"

namespace {

// True for the SIDs that may hold a password file beside its user: the
// system itself and the Administrators, who can read any file anyway.
bool IsTrustedSid(PSID sid, PSID user)
{
    return EqualSid(sid, user) || IsWellKnownSid(sid, WinLocalSystemSid)
           || IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// Types of entries that the headers here do not name yet: system entries,
// which only restrict.
constexpr BYTE kProcessTrustLabelAceType = 0x14;
constexpr BYTE kAccessFilterAceType = 0x15;

// What an entry of an access list can do, by its type.
enum class EntryKind {
    Allows,         // allows its SID what its mask says
    GrantsNothing,  // denies, audits, labels or restricts
    NotWeighed,     // could allow anything to anybody, in ways this check does not read
};

EntryKind KindOfEntry(BYTE type)
{
    switch (type) {
    case ACCESS_ALLOWED_ACE_TYPE:
    // The layout of the plain entry, and a condition after its SID, which is
    // taken as always holding.
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
        return EntryKind::Allows;
    case ACCESS_DENIED_ACE_TYPE:
    case ACCESS_DENIED_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
    case SYSTEM_AUDIT_ACE_TYPE:
    case SYSTEM_ALARM_ACE_TYPE:
    case SYSTEM_AUDIT_OBJECT_ACE_TYPE:
    case SYSTEM_ALARM_OBJECT_ACE_TYPE:
    case SYSTEM_AUDIT_CALLBACK_ACE_TYPE:
    case SYSTEM_ALARM_CALLBACK_ACE_TYPE:
    case SYSTEM_AUDIT_CALLBACK_OBJECT_ACE_TYPE:
    case SYSTEM_ALARM_CALLBACK_OBJECT_ACE_TYPE:
    case SYSTEM_MANDATORY_LABEL_ACE_TYPE:
    case SYSTEM_RESOURCE_ATTRIBUTE_ACE_TYPE:
    case SYSTEM_SCOPED_POLICY_ID_ACE_TYPE:
    case kProcessTrustLabelAceType:
    case kAccessFilterAceType:
        return EntryKind::GrantsNothing;
    default:  // the object and compound entries that allow, and types unknown here
        return EntryKind::NotWeighed;
    }
}

// "0x" and two hex digits.
std::string HexByte(BYTE value)
{
    const char* const digits = "0123456789ABCDEF";
    return {'0', 'x', digits[value >> 4], digits[value & 0xF]};
}

}  // namespace

std::optional<std::string> AccessListProblem(const ACL* access, PSID user)
{
    const std::string open =
        "others can read or change it; its access list must allow the user, SYSTEM and the Administrators alone";
    if (access == nullptr)  // no access list: everybody may do anything
        return open;
    constexpr DWORD kReadOrChange = FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER
                                    | GENERIC_READ | GENERIC_WRITE | GENERIC_ALL;
    for (DWORD index = 0; index < access->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(const_cast<ACL*>(access), index, &entry))
            return "cannot read its access list (" + WindowsError(GetLastError()) + ")";
        const auto* header = static_cast<ACE_HEADER*>(entry);
        // An inherit-only entry is for what a folder comes to hold, not for
        // the object whose list holds it.
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0)
            continue;
        const EntryKind kind = KindOfEntry(header->AceType);
        if (kind == EntryKind::GrantsNothing)
            continue;
        if (kind == EntryKind::NotWeighed)
            return "its access list holds an entry of a type that this check does not weigh (ACE type "
                   + HexByte(header->AceType) + "), which could let others read or change it";
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & kReadOrChange) != 0
            && !IsTrustedSid(const_cast<DWORD*>(&allowed->SidStart), user))
            return open;
    }
    return std::nullopt;
}

bool RunningUser(std::unique_ptr<char[]>& user)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user = std::make_unique<char[]>(size);
    const bool read = size > 0 && GetTokenInformation(token, TokenUser, user.get(), size, &size);
    CloseHandle(token);
    return read;
}
