/*
 * Judges a certificate in two ways: Windows' SSL policy tests the built chain against the host,
 * and the chain's own trust bits are weighed besides. CertificateProblem reports the first failure
 * in a fixed order (policy, trust, use) and returns nothing only when all of them pass. The chain
 * is freed here on every path that built one; the certificate stays the caller's.
 */
#include "nwclient/ldap/wldap32/certificate_check_win32.h"

#include <cstdio>
#include <memory>

#include "nwclient/ldap/wldap32/wide_text_win32.h"

namespace {

std::string Hex(DWORD code)
{
    // The text takes 11 bytes with its closing zero: 10 gives 0x0000000A.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

std::string PolicyWords(DWORD error, const std::string& host)
{
    switch (error) {
    // The constants are signed HRESULTs, while the policy reports a DWORD: the casts let the two
    // match. These four share one message because each means that no trusted signature vouches for
    // the certificate.
    case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
    case static_cast<DWORD>(CERT_E_UNTRUSTEDCA):
    case static_cast<DWORD>(CERT_E_CHAINING):
    case static_cast<DWORD>(TRUST_E_CERT_SIGNATURE):
        return "it is not signed by a CA that the Windows user trusts";
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
        return "it does not name the host " + host;
    case static_cast<DWORD>(CERT_E_EXPIRED):
        return "it has expired or is not valid yet";
    case static_cast<DWORD>(CERT_E_WRONG_USAGE):
        return "it is not for a server";
    case static_cast<DWORD>(CRYPT_E_REVOKED):
        return "it was revoked";
    default:
        return "Windows refused it (" + Hex(error) + ")";
    }
}

}  // namespace

std::optional<std::string> CertificateProblem(const Crypt32& crypt32, PCCERT_CONTEXT certificate,
                                              const std::wstring& host)
{
    const std::string where = "the server's certificate was refused: ";
    const std::string hostText(host.begin(), host.end());
    // The chain is built for server authentication: the SSL policy checks a
    // certificate's use only against the use that the chain was built for.
    char serverAuthentication[] = szOID_PKIX_KP_SERVER_AUTH;
    LPSTR usages[] = {serverAuthentication};
    CERT_CHAIN_PARA chainPara{};
    chainPara.cbSize = sizeof chainPara;
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // The certificate's own store is searched too, where intermediate certificates that came with
    // it can be found. The null time means now, and the flags of 0 ask for no revocation check.
    if (!crypt32.CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &chainPara, 0,
                                         nullptr, &chain))
        return where + "its chain cannot be built (" + WindowsError(GetLastError()) + ")";
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA server{};
    server.cbSize = sizeof server;
    server.dwAuthType = AUTHTYPE_SERVER;
    // The policy structure takes a pointer to writable text, so it gets a copy, which must live
    // until the policy call returns.
    std::wstring serverName = host;
    server.pwszServerName = serverName.data();
    CERT_CHAIN_POLICY_PARA policyPara{};
    policyPara.cbSize = sizeof policyPara;
    policyPara.pvExtraPolicyPara = &server;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    // `checked` says only that the policy could be evaluated; its verdict is in status.dwError, so
    // both must be tested.
    const BOOL checked =
        crypt32.CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policyPara, &status);
    // The chain itself must end at a trusted root, whatever the policy
    // says: Wine's SSL policy passes a chain that ends short of any root.
    const DWORD chainErrors = chain->TrustStatus.dwErrorStatus
                              & (CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_UNTRUSTED_ROOT
                                 | CERT_TRUST_IS_NOT_SIGNATURE_VALID | CERT_TRUST_IS_CYCLIC);
    // Like chainErrors, copied out of the chain before it is freed below.
    const bool wrongUsage = (chain->TrustStatus.dwErrorStatus & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) != 0;
    crypt32.CertFreeCertificateChain(chain);
    if (!checked)
        return where + "the SSL server policy cannot be checked (" + WindowsError(GetLastError()) + ")";
    // The policy's error comes first because it is the more exact: it can tell a wrong host or a
    // past date, where the trust bits below give one general message.
    if (status.dwError != 0)
        return where + PolicyWords(status.dwError, hostText);
    if (chainErrors != 0)
        return where + PolicyWords(static_cast<DWORD>(CERT_E_UNTRUSTEDROOT), hostText);
    // Catches a chain marked as unfit for server authentication even though the policy passed it.
    if (wrongUsage)
        return where + PolicyWords(static_cast<DWORD>(CERT_E_WRONG_USAGE), hostText);
    return std::nullopt;
}
