// The system's side of the LDAP settings on Windows: no library
// configuration, a server that the URL must name by one host name or IPv4
// address, a password file that is a file of the user's own, and the user's
// credential store.
#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <wincred.h>

#include <memory>
#include <string_view>

#include "nwclient/ldap/settings/access_list_win32.h"
#include "nwclient/ldap/settings/system_settings.h"
#include "nwclient/ldap/wldap32/wide_text_win32.h"

namespace {

struct LocalFree_ {
    void operator()(void* memory) const { LocalFree(memory); }
};

// Refuses a file that is not a file on a disk (a pipe or a device would
// block), whose owner is neither the user who runs the program nor the
// Administrators, or whose access list lets anybody else read or change it
// or holds an entry that could, of a type that the check does not weigh.
bool IsOwnFile(HANDLE file, const std::string& where, std::string& problem)
{
    if (GetFileType(file) != FILE_TYPE_DISK) {
        problem = where + "not a regular file";
        return false;
    }
    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD got = GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                      &owner, nullptr, &access, nullptr, &descriptor);
    const std::unique_ptr<void, LocalFree_> descriptorKept(descriptor);
    std::unique_ptr<char[]> userInformation;
    if (got != ERROR_SUCCESS || owner == nullptr || !RunningUser(userInformation)) {
        problem = where + "cannot read its owner (" + WindowsError(got != ERROR_SUCCESS ? got : GetLastError()) + ")";
        return false;
    }
    const PSID user = reinterpret_cast<TOKEN_USER*>(userInformation.get())->User.Sid;
    if (!EqualSid(owner, user) && !IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) {
        problem = where + "owned by another user; it must be the file of the user who runs the program";
        return false;
    }
    if (const std::optional<std::string> why = AccessListProblem(access, user)) {
        problem = where + *why;
        return false;
    }
    return true;
}

}  // namespace

bool PrepareLdapLibrary(std::string&)
{
    return true;  // WLDAP32 reads no configuration
}

bool ChooseServers(LdapSettings& settings, std::string& problem)
{
    if (settings.transport == Transport::Local) {
        problem = "tree " + settings.url + ": ldapi:// is not served on Windows, which has no local LDAP socket";
        return false;
    }
    if (settings.serverUri.empty()) {
        problem = "tree " + settings.url
                  + ": the URL names no server, and on Windows no LDAP library configuration names one";
        return false;
    }
    // WLDAP32 takes the host that it is given for a list of servers, split
    // at blanks, each with an optional ":port": the URL's host, its escapes
    // replaced, must be one name without a colon.
    const std::string_view server = std::string_view(settings.serverUri).substr(settings.serverUri.find("://") + 3);
    if (server.starts_with('[')) {
        problem = "tree " + settings.url
                  + ": an IPv6 address is not taken on Windows, whose LDAP client reads a colon as the start of a "
                    "port; name the server by its host name or IPv4 address";
        return false;
    }
    if (settings.host.find_first_of(" \t\n\v\f\r") != std::string::npos) {
        problem = "tree " + settings.url
                  + ": the server's name holds a space or another blank, which Windows' LDAP client would take for "
                    "a list of servers";
        return false;
    }
    if (settings.host.find(':') != std::string::npos) {
        problem = "tree " + settings.url
                  + ": the server's name holds a colon, which Windows' LDAP client would take for the start of a "
                    "port";
        return false;
    }
    return true;
}

int OpenPrivateFile(const char* path, const std::string& where, std::string& problem)
{
    // A pipe server (\\.\pipe\NAME) may learn who opened it, never act as that user.
    HANDLE file = CreateFileW(WideText(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        problem = where + "cannot open: " + WindowsError(GetLastError());
        return -1;
    }
    if (!IsOwnFile(file, where, problem)) {
        CloseHandle(file);
        return -1;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (descriptor == -1) {
        problem = where + "cannot open";
        CloseHandle(file);
    }
    return descriptor;
}

bool ReadStoredPassword(const char* target, Secret& password, std::string& problem)
{
    const std::string where = std::string("credential ") + target + ": ";
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(WideText(target).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_FOUND)
            problem = where + "no generic credential of that name in the user's credential store (cmdkey /generic:"
                      + target + " /user:NAME /pass)";
        else if (error == ERROR_NO_SUCH_LOGON_SESSION)
            problem = where + "this logon has no credential store (as for a scheduled task that runs without a "
                              "stored password, or a remote shell); give the password by "
                      + kPasswordFileSetting + " instead";
        else
            problem = where + "cannot read it: " + WindowsError(error);
        return false;
    }
    // cmdkey keeps the password as UTF-16 text, two bytes for each code
    // unit; it is held as UTF-8, as a password file's.
    const DWORD blobSize = credential->CredentialBlobSize;
    const bool whole = blobSize % sizeof(wchar_t) == 0;
    const auto* text = reinterpret_cast<const wchar_t*>(credential->CredentialBlob);
    const int length = whole ? static_cast<int>(blobSize / sizeof(wchar_t)) : 0;
    const int size = length > 0 ? WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr) : 0;
    std::string why = size > 0 ? "" : "the password is empty";
    bool taken = size > 0 && password.Reserve(static_cast<std::size_t>(size), why);
    if (taken) {
        WideCharToMultiByte(CP_UTF8, 0, text, length, password.data(), size, nullptr, nullptr);
        password.Resize(static_cast<std::size_t>(size));
    }
    WipeBytes(reinterpret_cast<char*>(credential->CredentialBlob), blobSize);
    CredFree(credential);
    if (!whole)
        problem = where + "the stored password is not UTF-16 text: it has an odd number of bytes ("
                  + std::to_string(blobSize) + ")";
    else if (!taken)
        problem = where + why;
    return taken;
}
