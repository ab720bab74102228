// Servers that cannot be reached: nothing listening on the port, and a
// server that accepts connections but never answers (stopped with SIGSTOP).
// With LDAPNETWORK_TIMEOUT=1 and LDAPTIMEOUT=2 each run ends with its message
// and status 1 instead of waiting; a run that outlives the tests' limit is
// killed and fails.
#include <gtest/gtest.h>

#include <string>

#include "tests/ldap/ldap_program_test.h"
#include "tests/ldap/servers/refusing_port.h"
#include "tests/support/usage_screen.h"

namespace {

const std::vector<std::string> kArguments = {".CN=WordPro.OU=Apps.O=Acme", "/T"};
const std::string kUnreachable = "\nError! .CN=WordPro.OU=Apps.O=Acme- NWDSRead returned -625.";

class LdapUnreachable : public LdapProgramTest {
protected:
    LdapRun ShortRun(const std::string& url) const
    {
        LdapRun run = BoundRun(kArguments);
        run.url = url;
        run.shortTimeouts = true;
        return run;
    }
};

// The read ends with -625; nothing connects before it, so that the usage
// screen and the argument errors need no server and print as ever.
TEST_F(LdapUnreachable, NothingListening)
{
    const RefusingPort port;
    const std::pair<std::vector<std::string>, std::string> withoutARead[] = {
        {{"/?"}, kUsageScreen},
        {{kArguments.front()}, "\nError! " + kArguments.front() + "- Must specify a parameter."},
        {{kArguments.front(), "/T", "/X"}, "\nError! " + kArguments.front() + "- Parameter /X is invalid."},
        {{"-", "/X"}, "\nError! -- Parameter /X is invalid."},
    };
    for (const std::string scheme : {"ldap", "ldaps"}) {
        const std::string url = scheme + "://127.0.0.1:" + std::to_string(port.Port()) + "/";
        SCOPED_TRACE(url);
        ExpectFailedRun(RunAgainstLdap(ShortRun(url), Directory()), kUnreachable, url);
        for (const auto& [arguments, output] : withoutARead) {
            SCOPED_TRACE(arguments.back());
            LdapRun run = ShortRun(url);
            run.arguments = arguments;
            ExpectRun(RunAgainstLdap(run, Directory()), output, 1);
        }
    }
}

TEST_F(LdapUnreachable, ServerThatNeverAnswers)
{
    PrivateSlapd& server = SharedServer();
    server.Load(KAVORINE_SAMPLE_TREE);
    const PausedServer paused(server);
    struct Case {
        const char* what;
        const char* urlSetting;
        bool tlsOff;
    };
    const Case cases[] = {
        {"StartTLS", "LDAP_URL", false},
        {"ldaps://", "LDAPS_URL", false},
        {"a search without TLS", "LDAP_URL", true},
    };
    for (const Case& connection : cases) {
        SCOPED_TRACE(connection.what);
        const std::string url = server.Setting(connection.urlSetting);
        LdapRun run = ShortRun(url);
        run.tlsOff = connection.tlsOff;
        if (run.tlsOff) {
            run.user.reset();
            run.passwordFile.reset();
        }
        ExpectFailedRun(RunAgainstLdap(run, Directory()), kUnreachable, url);
    }
}

}  // namespace
