// Standard descriptors that the program's caller closed, against the
// stand-in server (anonymous, NWHOST_TLS=off): the connection never takes
// their place, so nothing of the report reaches the server, whose log holds
// LDAP messages alone; a standard output that was closed fails its first
// write, with status 1 and, where standard error is open, its one line; a
// standard input that was closed is a list that cannot be read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/doubles/ldap_answers.h"
#include "tests/ldap/ldap_program_test.h"
#include "tests/ldap/servers/scripted_ldap_server.h"

namespace {

class LdapStandardDescriptors : public LdapProgramTest {};

TEST_F(LdapStandardDescriptors, ClosedOnesAreNeverTheConnection)
{
    const std::string object = ".CN=WordPro.OU=Apps.O=Acme";
    const std::vector<std::string> answer = {
        SearchResultEntry("cn=WordPro,ou=Apps,o=Acme", {{"appCaption", {"Word Processor"}}}),
        SearchResultDone(kResultSuccess)};
    const std::string badOutput = "kavorine: standard output: Bad file descriptor\n";
    const std::vector<int> listing = {kSearchRequest, kSearchRequest, kUnbindRequest};  // the base's, the page's
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        const char* redirections;  // of the shell that runs the program
        std::string output;
        std::string standardError;
        std::vector<int> received = {kSearchRequest, kUnbindRequest};
    } cases[] = {
        {"one object, standard output closed", {object, "/T"}, ">&-", "", badOutput},
        {"one object, standard output and error closed", {object, "/T"}, ">&- 2>&-", "", ""},
        {"a list, standard output closed", {"-", "/T"}, ">&-", "", badOutput},
        {"a list, standard output and error closed", {"-", "/T"}, ">&- 2>&-", "", ""},
        {"a subtree, standard output closed", {"**.O=Acme", "/T"}, ">&-", "", badOutput, listing},
        {"a subtree, standard output and error closed", {"**.O=Acme", "/T"}, ">&- 2>&-", "", "", listing},
        // No name was read: nothing reached the server.
        {"a list, standard input closed", {"-", "/T"}, "<&-", "\nError! -- The list of names cannot be read.", "", {}},
    };
    for (const auto& run : cases) {
        SCOPED_TRACE(run.what);
        // A read is one search; a listing's base search comes first.
        std::vector<ScriptStep> script = {Answer(answer)};
        if (run.arguments[0].starts_with("**."))
            script.insert(script.begin(), ContainerAnswer("o=Acme"));
        ScriptedLdapServer server(script);
        LdapRun settings{run.arguments, server.Url()};
        settings.tlsOff = true;
        settings.shortTimeouts = true;
        settings.standardInput = object + "\n";
        settings.launcher = {"bash", "-c", std::string("exec \"$0\" \"$@\" ") + run.redirections};
        ExpectRun(RunAgainstLdap(settings, Directory()), run.output, 1, run.standardError);
        EXPECT_EQ(server.ReceivedOperations(), run.received);
    }
}

}  // namespace
