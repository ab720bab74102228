// The servers that the LDAP library's configuration names for ldap:///
// (LDAPURI, or a URI line of ldaprc). libldap moves on along the list when a
// server cannot be reached or its certificate is refused, so a list that
// mixes protections is refused before anything connects: no password and no
// search ever reaches a plain server after a TLS one. A list of servers
// protected alike is read from the first that answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/ldap/ldap_program_test.h"
#include "tests/ldap/servers/refusing_port.h"

namespace {

class LdapServerList : public LdapProgramTest {};

TEST_F(LdapServerList, ThatMixesProtectionsIsRefused)
{
    PrivateSlapd& server = SharedServer();
    server.Load(KAVORINE_SAMPLE_TREE);
    const RefusingPort closed;
    const std::string closedTls = "ldaps://127.0.0.1:" + std::to_string(closed.Port());
    const std::string closedPlain = "ldap://127.0.0.1:" + std::to_string(closed.Port());
    const std::string plain = "ldap://127.0.0.1:" + server.Setting("LDAP_PORT");
    const std::string tls = "ldaps://127.0.0.1:" + server.Setting("LDAPS_PORT");
    const std::filesystem::path home = Directory() / "home";
    std::filesystem::create_directory(home);
    struct Case {
        const char* what;
        std::optional<std::string> environmentList;  // LDAPURI
        std::optional<std::string> ldaprcList;       // the URI line of the home folder's ldaprc
        bool read;
        std::string url = "ldap:///";
    };
    const Case cases[] = {
        {"LDAPURI, ldaps:// then ldap://", closedTls + " " + plain, std::nullopt, false},
        {"ldaprc, ldaps:// then ldap://", std::nullopt, closedTls + " " + plain, false},
        {"LDAPURI, ldap:// then ldaps://", closedPlain + " " + tls, std::nullopt, false},
        {"LDAPURI, ldaps:// twice", closedTls + " " + tls, std::nullopt, true},
        {"ldaprc, ldap:// twice, StartTLS with the second", std::nullopt, closedPlain + " " + plain, true},
        {"LDAPURI, the server's ldapi:// socket", server.Setting("LDAPI_URL"), std::nullopt, true},
        {"ldaps:///, LDAPURI ldap://", plain, std::nullopt, false, "ldaps:///"},
        {"ldaps:///, LDAPURI ldaps://", tls, std::nullopt, true, "ldaps:///"},
    };
    for (const Case& list : cases) {
        SCOPED_TRACE(list.what);
        LdapRun run = BoundRun(kBoundArguments);
        run.url = list.url;
        run.settings = {"HOME=" + home.string()};
        if (list.environmentList)
            run.settings.push_back("LDAPURI=" + *list.environmentList);
        std::filesystem::remove(home / "ldaprc");
        if (list.ldaprcList)
            std::ofstream(home / "ldaprc") << "URI " << *list.ldaprcList << "\n";
        const std::size_t logSize = server.LogSize();
        const ProcessResult result = RunAgainstLdap(run, Directory());
        const std::string log = server.LogSince(logSize);
        if (list.read) {
            ExpectRun(result, kBoundReport, 0);
            EXPECT_NE(log.find(" BIND "), std::string::npos) << log;
        } else {
            const std::string servers = list.environmentList ? *list.environmentList : *list.ldaprcList;
            const std::string why = list.url == "ldaps:///"
                                        ? "TLS from the start is asked for, but the servers that the LDAP library's "
                                          "configuration names are not all ldaps://: "
                                        : "the servers that the LDAP library's configuration names are not all "
                                          "protected alike: ";
            ExpectRun(result, "\nNWCallsInit returned FFFFFFFF", 1,
                      "NetWare host client: tree " + list.url + ": " + why + servers + "\n");
            EXPECT_EQ(log.find(" BIND "), std::string::npos) << log;
            EXPECT_EQ(log.find(" SRCH "), std::string::npos) << log;
        }
    }
}

}  // namespace
