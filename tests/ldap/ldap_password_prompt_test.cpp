// The password asked for at the terminal, where NWHOST_USER is set and no
// password file is: on the run's own pseudo-terminal, never on standard input
// or output, with echo off while it is typed and the terminal's settings put
// back however the read ends. And the run that has no terminal to ask at.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/ldap/ldap_program_test.h"
#include "tests/support/usage_screen.h"

namespace {

using namespace std::string_literals;

class LdapPasswordPrompt : public LdapProgramTest {
protected:
    void SetUp() override
    {
        LdapProgramTest::SetUp();
        SharedServer().Load(KAVORINE_SAMPLE_TREE);
    }

    // The bound read with no password file.
    LdapRun AskingRun(const std::vector<std::string>& arguments = kBoundArguments) const
    {
        LdapRun run = BoundRun(arguments);
        run.passwordFile.reset();
        return run;
    }

    static std::string Prompt() { return "Password for " + SharedServer().Setting("USER_DN") + ": "; }

    static std::string Password() { return UserPassword(SharedServer()); }

    static TerminalAnswer Typed(const std::string& keys)
    {
        return [keys](PseudoTerminal& terminal) {
            terminal.Type(keys);
            return std::string();
        };
    }

    // A signal sent, as a user sends it, again until the program shows that
    // it has taken it by ending the prompt's line: one that comes between the
    // prompt and the start of the read is only noted, and the read waits on.
    static TerminalAnswer Signalled(const std::function<void(PseudoTerminal&)>& send)
    {
        return [send](PseudoTerminal& terminal) {
            std::string shown;
            for (int sent = 0; shown.find("\r\n") == std::string::npos && sent < 100; ++sent) {
                send(terminal);
                shown += terminal.ReadUntil("\r\n", std::chrono::milliseconds(100));
            }
            return shown;
        };
    }
};

const std::string kNotRead = "\nNWCallsInit returned FFFFFFFF";

// What is typed at the prompt, and how the run ends: a password binds, a
// wrong one is the server's, a line that is no password is refused before
// anything connects; a signal ends the program as it would have, and where
// it would not, the read has failed. Whatever ends the read, the prompt and
// one line end are all that the terminal shows, it did not echo while asked,
// and its settings are back as they were.
TEST_F(LdapPasswordPrompt, TypedWithEchoOffAndTheTerminalPutBackHoweverTheReadEnds)
{
    PrivateSlapd& server = SharedServer();
    const std::string url = server.Setting("LDAP_URL");
    const std::string user = server.Setting("USER_DN");
    const auto refused = [](const std::string& words) {
        return "NetWare host client: the password typed at the terminal " + words + "\n";
    };
    const auto ctrlC = [](PseudoTerminal& terminal) { terminal.Type("\x03"); };
    const auto sent = [](int signal) {
        return [signal](PseudoTerminal& terminal) { kill(terminal.ForegroundGroup(), signal); };
    };
    const struct {
        const char* what;
        TerminalAnswer answer;
        std::string output;
        int status;
        std::string error;
        bool connects;
        std::vector<std::string> launcher = {};
    } cases[] = {
        {"the password", Typed(Password() + "\n"), kBoundReport, 0, "", true},
        {"the password and CR, as Enter may send it", Typed(Password() + "\r"), kBoundReport, 0, "", true},
        // The terminal never takes the closed descriptor's number, where it
        // would be mistaken for standard input and left echoing.
        {"the password, standard input closed", Typed(Password() + "\n"), kBoundReport, 0, "", true,
         {"bash", "-c", "exec \"$0\" \"$@\" <&-"}},
        {"a wrong password", Typed("not the password\n"),
         "\nError! .CN=WordPro.OU=Apps.O=Acme- NWDSRead returned -669.", 1,
         ClientErrorLine(url, "bind as " + user + ": Invalid credentials"), true},
        {"an empty line", Typed("\n"), kNotRead, 1, refused("is empty"), false},
        {"end of input at once (Ctrl-D)", Typed("\x04"), kNotRead, 1, refused("is empty"), false},
        {"a zero byte (Ctrl-@)", Typed(Password() + "\0x\n"s), kNotRead, 1, refused("holds a zero byte"), false},
        {"Ctrl-C after part of the password",
         [&](PseudoTerminal& terminal) {
             terminal.Type(Password());
             return Signalled(ctrlC)(terminal);
         },
         "", 128 + SIGINT, "", false},
        {"SIGTERM", Signalled(sent(SIGTERM)), "", 128 + SIGTERM, "", false},
        {"a hang-up", Signalled(sent(SIGHUP)), "", 128 + SIGHUP, "", false},
        // A read that a hang-up cuts short, which the program was started to
        // outlive: it goes on, and the read has failed.
        {"a hang-up under nohup", Signalled(sent(SIGHUP)), kNotRead, 1,
         "NetWare host client: cannot read the password at the terminal: Interrupted system call\n", false,
         {"nohup"}},
    };
    for (const auto& typed : cases) {
        SCOPED_TRACE(typed.what);
        const std::size_t logSize = server.LogSize();
        LdapRun asking = AskingRun();
        asking.launcher = typed.launcher;
        const TerminalRun run = RunAtTerminal(asking, Prompt(), typed.answer, Directory());
        ExpectRun(run.result, typed.output, typed.status, typed.error);
        EXPECT_EQ(run.shown, Prompt() + "\r\n");
        EXPECT_FALSE(run.echoedWhileAsked);
        EXPECT_TRUE(run.settingsKept);
        const std::string log = server.LogSince(logSize);
        EXPECT_EQ(Occurrences(log, " ACCEPT "), typed.connects ? 1u : 0u) << log;
    }
}

// Names read from standard input while the password comes from the
// terminal: asked once, every name reported.
TEST_F(LdapPasswordPrompt, NamesFromStandardInputAndThePasswordFromTheTerminal)
{
    LdapRun run = AskingRun({"-", "/T", "/W"});
    run.standardInput = ".CN=WordPro.OU=Apps.O=Acme\n.CN=WordPro.OU=Apps.O=Acme\n";
    const TerminalRun asked = RunAtTerminal(run, Prompt(), Typed(Password() + "\n"), Directory());
    ExpectRun(asked.result, kBoundReport + std::string(kBoundReport), 0, "");
    EXPECT_EQ(asked.shown, Prompt() + "\r\n");
}

// The client starts before the arguments are looked at: the usage screen
// too comes once the password is asked for, and nothing connects for it.
TEST_F(LdapPasswordPrompt, AskedBeforeTheUsageScreen)
{
    const std::size_t logSize = SharedServer().LogSize();
    const TerminalRun asked = RunAtTerminal(AskingRun({"/?"}), Prompt(), Typed(Password() + "\n"), Directory());
    ExpectRun(asked.result, kUsageScreen, 1, "");
    EXPECT_EQ(asked.shown, Prompt() + "\r\n");
    EXPECT_EQ(Occurrences(SharedServer().LogSince(logSize), " ACCEPT "), 0u);
}

// Without a terminal (a scheduler's run, a service) no one is asked, and the
// message says each way to give a password. At a terminal no one is asked
// either where the password file gives the password, or where a setting is
// refused.
TEST_F(LdapPasswordPrompt, AskedOnlyAtATerminalWhereNothingElseDecides)
{
    const std::string noTerminal = "NetWare host client: NWHOST_USER needs a password: from NWHOST_PASSWORD_FILE, or "
                                   "asked for at a terminal, and this run has none (/dev/tty: No such device or "
                                   "address)\n";
    ExpectRun(RunAgainstLdap(AskingRun(), Directory()), kNotRead, 1, noTerminal);

    LdapRun plain = AskingRun();
    plain.tlsOff = true;
    // Without room to lock for the password, which root is not bound by
    // unless it gives up CAP_IPC_LOCK.
    LdapRun unlocked = AskingRun();
    unlocked.launcher = {"prlimit", "--memlock=0:0", "--"};
    if (geteuid() == 0)
        unlocked.launcher.insert(unlocked.launcher.begin(),
                                 {"setpriv", "--bounding-set=-ipc_lock", "--inh-caps=-ipc_lock", "--"});
    const struct {
        const char* what;
        LdapRun run;
        std::string output;
        std::string error;
    } cases[] = {
        {"a password file", BoundRun(kBoundArguments), kBoundReport, ""},
        {"NWHOST_TLS=off", plain, kNotRead,
         "NetWare host client: NWHOST_TLS=off allows anonymous reads only: a password is never sent unprotected\n"},
        {"no memory that may be locked", unlocked, kNotRead,
         "NetWare host client: cannot ask for the password: cannot lock the memory that holds the password (8 KiB): "
         "Operation not permitted; the locked-memory limit (ulimit -l) is 0 KiB\n"},
    };
    for (const auto& unasked : cases) {
        SCOPED_TRACE(unasked.what);
        const TerminalRun run = RunAtTerminal(unasked.run, Prompt(), Typed(Password() + "\n"), Directory());
        ExpectRun(run.result, unasked.output, unasked.error.empty() ? 0 : 1, unasked.error);
        EXPECT_EQ(run.shown, "");
    }
}

}  // namespace
