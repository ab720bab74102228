// Certificates that nwclient refuses, on ldaps:// and with StartTLS:
// the run ends with -625 before any bind, and its one line says that the TLS
// set-up failed and why, in the words of libldap and of its TLS library,
// with where the trusted CA certificates are set. The certificates are made
// for the test (make-test-certificates.sh); the run trusts their CA.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/ldap/ldap_program_test.h"
#include "tests/support/process_runner.h"

namespace {

const std::string kHint = "; the trusted CA certificates are set by LDAPTLS_CACERT, or TLS_CACERT in ldap.conf";

class LdapCertificates : public LdapProgramTest {};

TEST_F(LdapCertificates, EachRefusalSaysWhy)
{
    const std::filesystem::path certificates = Directory() / "certificates";
    const ProcessResult made =
        RunProcess({{"bash", KAVORINE_SOURCE_DIR "/tests/ldap/make-test-certificates.sh", certificates.string()}});
    ASSERT_EQ(made.exitStatus, 0) << made.standardError;
    struct Case {
        const char* certificate;
        std::string why;  // empty: the certificate is taken
    };
    const Case cases[] = {
        {"good", ""},
        {"wrong-name", "hostname (127.0.0.1) does not match common name in certificate (other.example)"},
        {"expired", "The certificate is NOT trusted. The certificate chain uses expired certificate"},
        {"not-yet-valid", "The certificate is NOT trusted. The certificate chain uses not yet valid certificate"},
        {"self-signed", "The certificate is NOT trusted. The certificate issuer is unknown"},
        {"unknown-ca", "The certificate is NOT trusted. The certificate issuer is unknown"},
    };
    for (const Case& shown : cases) {
        const ServerCertificate certificate{(certificates / (std::string(shown.certificate) + ".pem")).string(),
                                            (certificates / "server-key.pem").string()};
        PrivateSlapd server(Directory() / (std::string("slapd-") + shown.certificate), true, certificate);
        server.Load(KAVORINE_SAMPLE_TREE);
        const std::pair<const char*, const char*> connections[] = {{"LDAPS_URL", "TLS connection"},
                                                                   {"LDAP_URL", "StartTLS"}};
        for (const auto& [urlSetting, doing] : connections) {
            SCOPED_TRACE(std::string(shown.certificate) + ", " + doing);
            const std::string url = server.Setting(urlSetting);
            const LdapRun run{kBoundArguments, url, (certificates / "ca.pem").string(), server.Setting("USER_DN"),
                              server.Setting("USER_PASSWORD_FILE")};
            const std::size_t logSize = server.LogSize();
            const ProcessResult result = RunAgainstLdap(run, Directory());
            const bool bound = server.LogSince(logSize).find(" BIND ") != std::string::npos;
            if (shown.why.empty()) {
                ExpectRun(result, kBoundReport, 0);
                EXPECT_TRUE(bound);
            } else {
                ExpectRun(result, kBoundReadUnreachable, 1,
                          ClientErrorLine(url, std::string(doing) + ": the TLS set-up failed: " + shown.why + kHint));
                EXPECT_FALSE(bound);
            }
        }
    }
}

}  // namespace
