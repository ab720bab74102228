// Connections that the server drops or lets hang at each step of the set-up
// and the read, with LDAPNETWORK_TIMEOUT=1 and LDAPTIMEOUT=2: each run ends
// with status 1 after the program's message on standard output and the
// client's one line on standard error, never killed by SIGPIPE (status 141)
// for a write to a connection that is gone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/doubles/ldap_answers.h"
#include "tests/ldap/ldap_program_test.h"
#include "tests/ldap/servers/scripted_ldap_server.h"

namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kArguments = {".CN=WordPro.OU=Apps.O=Acme", "/T"};
const std::string kDropped = "\nError! .CN=WordPro.OU=Apps.O=Acme- NWDSRead returned -625.";

class LdapDroppedConnection : public LdapProgramTest {
protected:
    // Bound as the shared server's user, with the short bounds.
    LdapRun BoundShortRun(const std::string& url)
    {
        LdapRun run = BoundRun(kArguments);
        run.url = url;
        run.shortTimeouts = true;
        return run;
    }
};

TEST_F(LdapDroppedConnection, StandInServerThatDropsOrHangs)
{
    const PrivateSlapd& slapd = SharedServer();
    const ServerIdentity identity{slapd.Setting("CERT_FILE"), slapd.Setting("KEY_FILE")};
    const std::string startTlsAnswer = ExtendedResponse(kResultSuccess);
    struct Case {
        const char* what;
        std::vector<ScriptStep> script;
        std::string words;  // of the client's line
        std::vector<int> received;
    };
    const Case cases[] = {
        {"a close after the bind answer",
         {Answer({startTlsAnswer}), StartTls(), Answer({BindResponse(kResultSuccess)}), Close()},
         "search of cn=WordPro,ou=Apps,o=Acme: Can't contact LDAP server",
         {kExtendedRequest, kBindRequest}},
        {"a silent TLS handshake after the StartTLS answer",
         {Answer({startTlsAnswer}), StaySilent()},
         "StartTLS: no answer within 3 s",
         {kExtendedRequest}},
        // The StartTLS answer in time and the handshake 2 s later: the set-up's
        // bound of 1 + 2 s runs out while the bind waits, before the bind's own.
        {"a bind that the set-up's bound ends",
         {Answer({startTlsAnswer}), Pause(2s), StartTls(), StaySilent()},
         "bind as cn=Reader,o=Staff: no answer within 3 s",
         {kExtendedRequest}},
    };
    for (const Case& connection : cases) {
        SCOPED_TRACE(connection.what);
        ScriptedLdapServer server(connection.script, identity);
        ExpectRun(RunAgainstLdap(BoundShortRun(server.Url()), Directory()), kDropped, 1,
                  ClientErrorLine(server.Url(), connection.words));
        EXPECT_EQ(server.ReceivedOperations(), connection.received);
    }
}

// slapd ends a connection whose first request is longer than it takes
// (64 KiB for the private slapd) while the program still writes the bind.
TEST_F(LdapDroppedConnection, ServerThatDropsABindLongerThanItTakes)
{
    SharedServer().Load(KAVORINE_SAMPLE_TREE);
    LdapRun run = BoundShortRun(SharedServer().Setting("LDAP_URL"));
    run.user = "cn=" + std::string(100000, 'x') + ",o=Staff";
    ExpectFailedRun(RunAgainstLdap(run, Directory()), kDropped, run.url);
}

// A server that closes idle connections (olcIdleTimeout) between two names
// of a slow list: the read that finds its connection closed makes it again,
// once, anonymous or bound, and every name is reported. A password asked for
// at the terminal is asked for once, and serves the second bind too.
TEST_F(LdapDroppedConnection, ServerThatClosesIdleConnections)
{
    PrivateSlapd server(Directory() / "slapd", true);
    server.Load(KAVORINE_SAMPLE_TREE);
    server.CloseIdleConnections(1);
    const std::string first = ".CN=WordPro.OU=Apps.O=Acme";
    const std::string second = ".CN=Mail.OU=Apps.O=Acme";
    const std::string reports = "\n" + first + ",Title,Word Processor\n" + second + ",Title,Mail";
    enum class Password { None, File, Terminal };
    for (const Password password : {Password::None, Password::File, Password::Terminal}) {
        SCOPED_TRACE(password == Password::None ? "anonymous" : password == Password::File ? "bound" : "asked");
        LdapRun run{{"-", "/T"}, server.Setting("LDAP_URL"), server.Setting("CA_FILE")};
        if (password != Password::None)
            run.user = server.Setting("USER_DN");
        if (password == Password::File)
            run.passwordFile = server.Setting("USER_PASSWORD_FILE");
        // The second name comes once the server has closed the idle connection.
        const std::size_t logged = server.LogSize();
        run.launcher = {"sh", "-c", "{ echo '" + first + "'; " + server.IdleCloseAwaited(logged) + "; echo '" + second
                                        + "'; } | \"$0\" \"$@\""};
        if (password == Password::Terminal) {
            const std::string prompt = "Password for " + *run.user + ": ";
            const std::string typed = UserPassword(server) + "\n";
            const TerminalRun asked = RunAtTerminal(
                run, prompt, [&](PseudoTerminal& terminal) {
                    terminal.Type(typed);
                    return std::string();
                }, Directory());
            ExpectRun(asked.result, reports, 0, "");
            EXPECT_EQ(asked.shown, prompt + "\r\n");
        } else {
            ExpectRun(RunAgainstLdap(run, Directory()), reports, 0, "");
        }
        const std::string log = server.LogSince(logged);
        EXPECT_EQ(Occurrences(log, " ACCEPT "), 2u) << log;
        EXPECT_EQ(Occurrences(log, "BIND dn=\"" + server.Setting("USER_DN") + "\" mech=SIMPLE"),
                  password == Password::None ? 0u : 2u)
            << log;
    }
}

}  // namespace
