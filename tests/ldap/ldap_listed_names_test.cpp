// Names on standard input ("-") and every object of a container ("*.") read
// over LDAP: the output of each object as that of its own run, and the whole
// list over one connection with one StartTLS and one bind, a search for each
// name, one search for a container.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ldap/ldap_program_test.h"

namespace {

class LdapListedNames : public LdapProgramTest {};

TEST_F(LdapListedNames, EachNameAsItsOwnRun)
{
    ExpectEachListedNameAsItsOwnRun();
}

TEST_F(LdapListedNames, EachObjectOfAContainerAsItsOwnRun)
{
    ExpectEachObjectOfAContainerAsItsOwnRun();
}

TEST_F(LdapListedNames, OneConnectionOneStartTlsAndOneBindForTheWholeList)
{
    LoadTree(R"(".CN=WordPro.OU=Apps.O=Acme": {"App:Caption": "Word Processor"},
".CN=Calc.OU=Apps.O=Acme": {"App:Caption": "Calculator"},
".CN=Paint.OU=Apps.O=Acme": {"App:Caption": "Paint"})");
    const PrivateSlapd& server = SharedServer();
    LdapRun run = BoundRun({"-", "/T"});
    run.standardInput = ".CN=WordPro.OU=Apps.O=Acme\n.CN=Calc.OU=Apps.O=Acme\n.CN=Paint.OU=Apps.O=Acme\n";
    const std::size_t logSize = server.LogSize();
    const ProcessResult result = RunAgainstLdap(run, Directory());
    const std::string log = server.LogSince(logSize);
    ExpectRun(result,
              "\n.CN=WordPro.OU=Apps.O=Acme,Title,Word Processor\n.CN=Calc.OU=Apps.O=Acme,Title,Calculator"
              "\n.CN=Paint.OU=Apps.O=Acme,Title,Paint",
              0);
    EXPECT_EQ(Occurrences(log, " ACCEPT "), 1u) << log;
    EXPECT_EQ(Occurrences(log, " EXT oid=1.3.6.1.4.1.1466.20037"), 1u) << log;
    EXPECT_EQ(Occurrences(log, " BIND dn=\"" + server.Setting("USER_DN") + "\" mech=SIMPLE"), 1u) << log;
    EXPECT_EQ(Occurrences(log, " SRCH base="), 3u) << log;
}

TEST_F(LdapListedNames, OneSearchForAWholeContainer)
{
    LoadTree(R"(".CN=WordPro.OU=Apps.O=Acme": {"App:Caption": "Word Processor"},
".CN=Calc.OU=Apps.O=Acme": {"App:Caption": "Calculator"},
".CN=Paint.OU=Apps.O=Acme": {"App:Caption": "Paint"})");
    const PrivateSlapd& server = SharedServer();
    const std::size_t logSize = server.LogSize();
    const ProcessResult result = RunAgainstLdap(BoundRun({"*.OU=Apps.O=Acme", "/T"}), Directory());
    const std::string log = server.LogSince(logSize);
    ExpectRun(result,
              "\n.CN=Calc.OU=Apps.O=Acme,Title,Calculator\n.CN=Paint.OU=Apps.O=Acme,Title,Paint"
              "\n.CN=WordPro.OU=Apps.O=Acme,Title,Word Processor",
              0);
    EXPECT_EQ(Occurrences(log, " BIND dn=\"" + server.Setting("USER_DN") + "\" mech=SIMPLE"), 1u) << log;
    EXPECT_EQ(Occurrences(log, " SRCH base="), 1u) << log;
    EXPECT_NE(log.find(" SRCH base=\"ou=Apps,o=Acme\" scope=1 "), std::string::npos) << log;
}

}  // namespace
