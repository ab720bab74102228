// Names on standard input ("-") and every object of a container ("*.") read
// over LDAP: the output of each object as that of its own run, and the whole
// list over one connection with one StartTLS and one bind, a search for each
// name, one search for a container. From the stand-in server, listings that
// no sound server gives: a name that would forge a record or command the
// terminal, one DN listed twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nwclient/schema.h"
#include "tests/doubles/ldap_answers.h"
#include "tests/ldap/ldap_program_test.h"
#include "tests/ldap/servers/scripted_ldap_server.h"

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
    // One search of each object, and that of the root DSE, once for the
    // connection; the subschema of a server that is not eDirectory is not
    // read.
    EXPECT_EQ(Occurrences(log, " SRCH base="), 4u) << log;
    EXPECT_EQ(Occurrences(log, " SRCH base=\"\" scope=0 "), 1u) << log;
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
    // In the server's order: slapd's, that in which the entries were added.
    ExpectRun(result,
              "\n.CN=WordPro.OU=Apps.O=Acme,Title,Word Processor\n.CN=Calc.OU=Apps.O=Acme,Title,Calculator"
              "\n.CN=Paint.OU=Apps.O=Acme,Title,Paint",
              0);
    EXPECT_EQ(Occurrences(log, " BIND dn=\"" + server.Setting("USER_DN") + "\" mech=SIMPLE"), 1u) << log;
    // The listing's search, and the base search of its container; and that
    // of the root DSE.
    EXPECT_EQ(Occurrences(log, " SRCH base="), 3u) << log;
    EXPECT_NE(log.find(" SRCH base=\"ou=Apps,o=Acme\" scope=1 "), std::string::npos) << log;
    EXPECT_NE(log.find(" SRCH base=\"ou=Apps,o=Acme\" scope=0 "), std::string::npos) << log;
}

TEST_F(LdapListedNames, ListedNamesThatCannotBeShownAndDnsListedTwice)
{
    const std::string good = SearchResultEntry("cn=Good,ou=Apps,o=Acme", {{"appCaption", {"Good"}}});
    const std::string forged = "cn=Evil\\0AError! x- NWDSRead returned 0.,ou=Apps,o=Acme";
    const std::string done = SearchResultDone(kResultSuccess);
    const std::string searchOf = "search of ou=Apps,o=Acme: ";
    const struct {
        const char* what;
        std::vector<std::string> answer;
        std::string output;
        std::string words;  // of the client's line
    } cases[] = {
        {"a name with a line feed", {SearchResultEntry(forged, {{"appCaption", {"Evil"}}}), good, done},
         "\nError! *.OU=Apps.O=Acme- A listed object has no name that can be read.\n.CN=Good.OU=Apps.O=Acme,Title,Good",
         searchOf + "the entry " + forged + " has no NDS name that could be read"},
        {"a name with an escape",
         {good, SearchResultEntry("cn=Evil\x1b[31mRed,ou=Apps,o=Acme", {{"appCaption", {"Evil"}}}), done},
         "\n.CN=Good.OU=Apps.O=Acme,Title,Good\nError! *.OU=Apps.O=Acme- A listed object has no name that can be read.",
         searchOf + "the entry cn=Evil\\1B[31mRed,ou=Apps,o=Acme has no NDS name that could be read"},
        {"one DN listed twice",
         {good, SearchResultEntry("cn=good ,OU=Apps,o=ACME", {{"appCaption", {"Other"}}}), done},
         "\n.CN=Good.OU=Apps.O=Acme,Title,Good\nError! *.OU=Apps.O=Acme- ListContainer returned -635.",
         searchOf + "the server listed cn=good ,OU=Apps,o=ACME twice"},
    };
    for (const auto& listing : cases) {
        SCOPED_TRACE(listing.what);
        ScriptedLdapServer server({ContainerAnswer(), Answer(listing.answer)});
        LdapRun run{{"*.OU=Apps.O=Acme", "/T"}, server.Url()};
        run.tlsOff = true;
        run.shortTimeouts = true;
        ExpectRun(RunAgainstLdap(run, Directory()), listing.output, 1, ClientErrorLine(server.Url(), listing.words));
        EXPECT_EQ(server.ReceivedOperations(), (std::vector<int>{kSearchRequest, kSearchRequest, kUnbindRequest}));
    }
}

// Memory that runs out during a listing: under every address-space limit
// from about the least that the whole listing needs down by 1 MiB, in steps of
// 8 KiB, the run ends with status 0 or 1: each object in the server's order
// with its report line or "Not enough memory.", up to where the listing may
// end with -301; never with a signal, another status or a line that blames
// the server.
TEST_F(LdapListedNames, MemoryThatRunsOutDuringAListingIsNotEnoughMemory)
{
    if (KAVORINE_SANITIZED)
        GTEST_SKIP() << "the sanitizers' allocator does not run under a small address-space limit";
    // Objects large enough that what the listing takes for each one, not
    // the program's start, needs the last MiB: their notes.
    const std::size_t notesSize = 256 * 1024;
    std::string objects;
    std::vector<std::string> names;
    for (int index = 0; index < 40; ++index) {
        names.push_back(".CN=App" + std::to_string(index) + ".OU=Apps.O=Acme");
        objects += (index > 0 ? ", " : "") + JsonString(names.back()) + R"(: {"App:Administrator Notes": ")"
                   + std::string(notesSize, 'x') + "\"}";
    }
    LoadTree(objects);
    LdapRun run{{"*.OU=Apps.O=Acme", "/A"}, SharedServer().Setting("LDAP_URL")};
    run.tlsOff = true;
    const auto runUnder = [&](rlim_t limit) {
        run.addressSpaceLimit = limit;
        return RunAgainstLdap(run, Directory());
    };
    constexpr rlim_t kStep = 8 << 10;
    rlim_t enough = rlim_t{16} << 20;
    while (runUnder(enough).exitStatus != 0 && enough < (rlim_t{256} << 20))
        enough += 64 * kStep;
    ASSERT_EQ(runUnder(enough).exitStatus, 0) << "the listing does not run even under " << enough << " bytes";
    for (rlim_t limit = enough; limit > enough - (rlim_t{1} << 20); limit -= kStep) {
        SCOPED_TRACE("under " + std::to_string(limit) + " bytes");
        const ProcessResult result = runUnder(limit);
        ASSERT_TRUE(result.exitStatus == 0 || result.exitStatus == 1) << result.exitStatus << result.standardError;
        for (const char* blame : {"answered", "Can't contact", "Size limit"})
            EXPECT_EQ(result.standardError.find(blame), std::string::npos) << result.standardError;
        // Each object in the listing's order, reported or out of memory.
        std::vector<std::string> lines;
        for (std::size_t at = 0; at != std::string::npos;) {
            const std::size_t next = result.standardOutput.find('\n', at + 1);
            lines.push_back(result.standardOutput.substr(at + 1, next == std::string::npos ? next : next - at - 1));
            at = next;
        }
        if (lines.back() == "Error! *.OU=Apps.O=Acme- ListContainer returned -301.")
            lines.pop_back();
        else
            ASSERT_EQ(lines.size(), names.size()) << result.standardOutput.substr(0, 300);
        ASSERT_LE(lines.size(), names.size());
        for (std::size_t index = 0; index < lines.size(); ++index) {
            EXPECT_TRUE(lines[index] == names[index] + ",Admin," + std::string(notesSize, 'x')
                        || lines[index] == "Error! " + names[index] + "- Not enough memory.")
                << lines[index].substr(0, 100);
        }
    }
}

}  // namespace
