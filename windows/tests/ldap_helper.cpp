// What the LDAP tests under Wine do on the Windows side, the way a user or
// the system would:
//   LDAPHELP credential TARGET USER PASSWORD   a generic credential, as cmdkey makes it
//   LDAPHELP credential-bytes TARGET USER HEX  one whose password is these bytes, as hex digits
//   LDAPHELP forget TARGET                     deletes it
//   LDAPHELP trust CA.pem                      adds CA to the user's trusted roots
//   LDAPHELP distrust CA.pem                   takes it (and any root of its name) away
//   LDAPHELP certificate CERT.pem HOST         the client's certificate check of CERT
//       for HOST; prints "accepted" or the check's words
//   LDAPHELP takes-check                       whether the system's WLDAP32 takes a
//       certificate check (LDAP_OPT_SERVER_CERTIFICATE); prints "taken" or "refused"
//   LDAPHELP access-list none | ENTRY...       the password file's check of an access list
//       of these entries, each TYPE,FLAGS,MASK,SID (the type and flags as two hex
//       digits, the mask as eight, the SID as an SDDL name such as WD or BA, or USER
//       for the user who runs it); prints "kept" or the check's words
#include <windows.h>
#include <sddl.h>
#include <wincred.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "nwclient/ldap/settings/access_list_win32.h"
#include "nwclient/ldap/wldap32/certificate_check_win32.h"
#include "nwclient/ldap/shown_text.h"
#include "nwclient/ldap/wldap32/system_libraries_win32.h"
#include "nwclient/ldap/wldap32/wide_text_win32.h"

namespace {

std::vector<BYTE> DerOfPemFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string pem = text.str();
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
        return {};
    std::vector<BYTE> der(size);
    CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr);
    return der;
}

int WriteCredential(const char* target, const char* user, std::vector<BYTE> blob)
{
    std::wstring targetText = WideText(target);
    std::wstring userText = WideText(user);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = targetText.data();
    credential.UserName = userText.data();
    credential.CredentialBlob = blob.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!CredWriteW(&credential, 0)) {
        std::fprintf(stderr, "CredWriteW: %lu\n", GetLastError());
        return 1;
    }
    return 0;
}

// The password as cmdkey keeps it: its UTF-16 code units.
std::vector<BYTE> Utf16Bytes(const char* password)
{
    const std::wstring text = WideText(password);
    const auto* bytes = reinterpret_cast<const BYTE*>(text.data());
    return {bytes, bytes + text.size() * sizeof(wchar_t)};
}

// The bytes that pairs of hex digits give; nothing for any other text.
std::optional<std::vector<BYTE>> HexBytes(std::string_view digits)
{
    if (digits.size() % 2 != 0)
        return std::nullopt;
    std::vector<BYTE> bytes;
    for (std::size_t at = 0; at < digits.size(); at += 2) {
        const int high = HexDigit(digits[at]);
        const int low = HexDigit(digits[at + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<BYTE>(high * 16 + low));
    }
    return bytes;
}

// The user's trusted roots (the registry's, where Wine keeps them), with the
// CA added, or taken away together with every root of its name that an
// earlier run left.
int Trust(const char* caPath, bool trusted)
{
    const std::vector<BYTE> caDer = DerOfPemFile(caPath);
    HCERTSTORE roots =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    PCCERT_CONTEXT ca = CertCreateCertificateContext(X509_ASN_ENCODING, caDer.data(), static_cast<DWORD>(caDer.size()));
    bool done = roots != nullptr && ca != nullptr;
    if (done && trusted) {
        done = CertAddCertificateContextToStore(roots, ca, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    } else if (done) {
        std::vector<PCCERT_CONTEXT> named;
        for (PCCERT_CONTEXT stored = nullptr; (stored = CertEnumCertificatesInStore(roots, stored)) != nullptr;) {
            if (CertCompareCertificateName(X509_ASN_ENCODING, &stored->pCertInfo->Subject, &ca->pCertInfo->Subject))
                named.push_back(CertDuplicateCertificateContext(stored));
        }
        for (PCCERT_CONTEXT stored : named) {
            done = CertDeleteCertificateFromStore(stored) && done;
        }
    }
    if (!done)
        std::fprintf(stderr, "cannot change the trusted roots: %lu\n", GetLastError());
    if (ca != nullptr)
        CertFreeCertificateContext(ca);
    if (roots != nullptr)
        CertCloseStore(roots, 0);
    return done ? 0 : 1;
}

int CheckCertificate(const char* certificatePath, const char* host)
{
    const std::vector<BYTE> certificateDer = DerOfPemFile(certificatePath);
    PCCERT_CONTEXT certificate = CertCreateCertificateContext(X509_ASN_ENCODING, certificateDer.data(),
                                                              static_cast<DWORD>(certificateDer.size()));
    if (certificate == nullptr) {
        std::fprintf(stderr, "cannot read the certificate: %lu\n", GetLastError());
        return 1;
    }
    std::string problem;
    const Crypt32* crypt32 = LoadCrypt32(problem);
    const std::optional<std::string> refused =
        crypt32 != nullptr ? CertificateProblem(*crypt32, certificate, WideText(host)) : problem;
    std::fputs(refused ? refused->c_str() : "accepted", stdout);
    CertFreeCertificateContext(certificate);
    return 0;
}

BOOLEAN LDAPAPI RefuseEveryCertificate(PLDAP, PCCERT_CONTEXT*)
{
    return FALSE;
}

int TakesCheck()
{
    std::string problem;
    const Wldap32* wldap32 = LoadWldap32(problem);
    if (wldap32 == nullptr) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    std::wstring host = L"localhost";
    LDAP* ldap = wldap32->ldap_initW(host.data(), LDAP_PORT);
    if (ldap == nullptr) {
        std::fputs("ldap_initW failed\n", stderr);
        return 1;
    }
    BOOLEAN(LDAPAPI * verify)(PLDAP, PCCERT_CONTEXT*) = RefuseEveryCertificate;
    const bool taken =
        wldap32->ldap_set_optionW(ldap, LDAP_OPT_SERVER_CERTIFICATE, reinterpret_cast<void*>(verify)) == LDAP_SUCCESS;
    wldap32->ldap_unbind(ldap);
    std::fputs(taken ? "taken" : "refused", stdout);
    return 0;
}

// One entry of an access list as the system lays it out: the header, the
// mask, for an object entry its (empty) object flags, the SID, and for a
// callback entry a condition after it. Nothing for text that is no entry.
std::optional<std::vector<BYTE>> AccessEntry(const std::string& text, PSID user)
{
    const std::size_t first = text.find(',');
    const std::size_t second = text.find(',', first + 1);
    const std::size_t third = text.find(',', second + 1);
    if (first != 2 || second != 5 || third != 14)
        return std::nullopt;
    const std::optional<std::vector<BYTE>> head = HexBytes(text.substr(0, 2) + text.substr(3, 2));
    const std::optional<std::vector<BYTE>> mask = HexBytes(text.substr(6, 8));
    const std::string sidName = text.substr(third + 1);
    const auto* userBytes = static_cast<const BYTE*>(user);
    std::vector<BYTE> sid(userBytes, userBytes + GetLengthSid(user));
    if (sidName != "USER") {
        PSID named = nullptr;
        if (!ConvertStringSidToSidA(sidName.c_str(), &named))
            return std::nullopt;
        const auto* bytes = static_cast<const BYTE*>(named);
        sid.assign(bytes, bytes + GetLengthSid(named));
        LocalFree(named);
    }
    if (!head || !mask)
        return std::nullopt;
    const BYTE type = (*head)[0];
    std::vector<BYTE> entry = {type, (*head)[1], 0, 0, (*mask)[3], (*mask)[2], (*mask)[1], (*mask)[0]};
    const bool object = type == ACCESS_ALLOWED_OBJECT_ACE_TYPE || type == ACCESS_DENIED_OBJECT_ACE_TYPE
                        || type == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE
                        || type == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE;
    if (object)
        entry.insert(entry.end(), 4, 0);
    entry.insert(entry.end(), sid.begin(), sid.end());
    const bool callback = type >= ACCESS_ALLOWED_CALLBACK_ACE_TYPE && type <= SYSTEM_ALARM_CALLBACK_OBJECT_ACE_TYPE;
    if (callback)
        entry.insert(entry.end(), {'a', 'r', 't', 'x'});
    entry[2] = static_cast<BYTE>(entry.size());
    return entry;
}

// The access list of these entries, laid out by hand (Wine keeps on a
// file only the entries of its mode), given to the password file's check.
int CheckAccessList(int count, char** entries)
{
    std::unique_ptr<char[]> information;
    if (!RunningUser(information)) {
        std::fputs("cannot read the user's SID\n", stderr);
        return 1;
    }
    const PSID user = reinterpret_cast<TOKEN_USER*>(information.get())->User.Sid;
    std::optional<std::string> problem;
    if (count == 1 && std::string_view(entries[0]) == "none") {
        problem = AccessListProblem(nullptr, user);
    } else {
        std::vector<BYTE> list(sizeof(ACL));
        for (int index = 0; index < count; ++index) {
            const std::optional<std::vector<BYTE>> entry = AccessEntry(entries[index], user);
            if (!entry) {
                std::fprintf(stderr, "not an entry: %s\n", entries[index]);
                return 2;
            }
            list.insert(list.end(), entry->begin(), entry->end());
        }
        ACL header{};
        header.AclRevision = ACL_REVISION_DS;
        header.AclSize = static_cast<WORD>(list.size());
        header.AceCount = static_cast<WORD>(count);
        std::memcpy(list.data(), &header, sizeof header);
        problem = AccessListProblem(reinterpret_cast<const ACL*>(list.data()), user);
    }
    std::fputs(problem ? problem->c_str() : "kept", stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "credential" && argc == 5)
        return WriteCredential(argv[2], argv[3], Utf16Bytes(argv[4]));
    if (command == "credential-bytes" && argc == 5) {
        if (const std::optional<std::vector<BYTE>> blob = HexBytes(argv[4]))
            return WriteCredential(argv[2], argv[3], *blob);
    }
    if (command == "forget" && argc == 3)
        return CredDeleteW(WideText(argv[2]).c_str(), CRED_TYPE_GENERIC, 0) ? 0 : 1;
    if (command == "trust" && argc == 3)
        return Trust(argv[2], true);
    if (command == "distrust" && argc == 3)
        return Trust(argv[2], false);
    if (command == "certificate" && argc == 4)
        return CheckCertificate(argv[2], argv[3]);
    if (command == "takes-check" && argc == 2)
        return TakesCheck();
    if (command == "access-list" && argc > 2)
        return CheckAccessList(argc - 2, argv + 2);
    std::fputs("usage: LDAPHELP credential TARGET USER PASSWORD | credential-bytes TARGET USER HEX | forget TARGET "
               "| trust CA | distrust CA | certificate CERT HOST | takes-check | access-list none | ENTRY...\n",
               stderr);
    return 2;
}
