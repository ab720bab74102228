// Fuzz target: the whole run, RunKavorine, on nwclient's operations over its
// LDAP source and the real libldap, against a server played from the input
// (fuzz/ldap_run_script.h) over socket pairs: the reads, the names form's
// reads and the listings of containers and subtrees, anonymous over plain
// ldap:// or bound over ldapi://. The LDAP module is linked in
// (fuzz/linked_ldap_module.cpp), not loaded. After each run it checks what
// must hold of every run (fuzz/run_checks.h) and what must hold of what the
// program made of the server's answers (fuzz/ldap_output_checks.h), that
// every connection was closed and nothing was left open, and aborts on a
// breach.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/run.h"
#include "directory/client/binding.h"
#include "nwclient/nwclient.h"
#include "nwclient/state/client_state.h"
#include "tests/doubles/fake_client.h"
#include "fuzz/captured_output.h"
#include "fuzz/ldap_output_checks.h"
#include "fuzz/ldap_run_script.h"
#include "fuzz/played_ldap_server.h"
#include "fuzz/run_checks.h"
#include "fuzz/script_text.h"
#include "fuzz/sent_entries.h"
#include "fuzz/watched_client.h"
#include "fuzz/watched_input.h"

namespace {

constexpr std::size_t kLargestBlock = std::size_t{1} << 20;

// The user of a bound run and the file of its password, which only this
// process holds (a memory file, read through /proc/self/fd).
constexpr const char* kUser = "cn=Reader,o=Staff";
std::string passwordFile;

// The URL of a run: a server part that the connect() of the played server
// takes over, never reached; the base DN escaped.
std::string TreeUrl(const LdapRunScript& script)
{
    std::string url = script.bound ? "ldapi://%2Fkavorine-played-server/" : "ldap://127.0.0.1:389/";
    constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : script.baseDn) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
                           || std::strchr("=,.-_", c) != nullptr;
        if (plain && byte != 0) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0xF];
        }
    }
    return url;
}

void SetUp(const LdapRunScript& script)
{
    setenv(kTreeFileSetting, TreeUrl(script).c_str(), 1);
    if (script.bound) {
        unsetenv("NWHOST_TLS");
        setenv("NWHOST_USER", kUser, 1);
        setenv("NWHOST_PASSWORD_FILE", passwordFile.c_str(), 1);
    } else {
        setenv("NWHOST_TLS", "off", 1);
        unsetenv("NWHOST_USER");
        unsetenv("NWHOST_PASSWORD_FILE");
    }
}

// A run that has not ended within this bound hangs: every wait of the
// client's is bounded by the settings (a second or two each), the played
// server's by its own. libFuzzer's time-out cannot tell: the session's
// deadline takes the real-time timer that it uses, for the rest of the run.
constexpr auto kLongestRun = std::chrono::seconds(60);
std::atomic<std::int64_t> runStarted{0};  // steady-clock seconds; 0 between runs

std::int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Watches the runs from a thread of its own, which takes no signal.
void WatchForHangs()
{
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const std::int64_t started = runStarted.load();
            if (started != 0 && Now() - started > kLongestRun.count()) {
                std::fprintf(stderr, "\nBreach: a run that did not end within %lld s\n",
                             static_cast<long long>(kLongestRun.count()));
                std::abort();
            }
        }
    }).detach();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// The lowest descriptor number that is free.
int LowestFreeDescriptor()
{
    const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe != -1)
        close(probe);
    return probe;
}

}  // namespace

// What libldap itself leaks is not the program's: libldap 2.5 keeps the
// matched DN and the diagnostic message of a notice of disconnection (an
// unsolicited ExtendedResponse, message ID 0) and never frees them, and loses
// a request whose result does not decode. The leak check cannot tell those
// from others in libldap's memory (its library has no frame pointers to
// unwind by: every such stack ends in liblber's allocator), so memory that
// liblber allocated is left out of it; nwclient's own allocations are
// checked, and what it takes from libldap is freed by its owners' destructors.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:liblber\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // libldap and nwclient read no setting of the machine's: no ldap.conf,
    // no ldaprc, nothing of the environment but what a run sets; every wait
    // as short as the settings make it, so that a silent server ends fast.
    std::vector<std::string> names;
    for (char** setting = environ; *setting != nullptr; ++setting) {
        const std::string_view text(*setting);
        if (text.starts_with("LDAP") || text.starts_with("NWHOST_"))
            names.emplace_back(text.substr(0, text.find('=')));
    }
    for (const std::string& name : names)
        unsetenv(name.c_str());
    setenv("LDAPCONF", "/dev/null", 1);
    setenv("LDAPRC", "kavorine-fuzz-no-ldaprc", 1);
    setenv("LDAPNETWORK_TIMEOUT", "1", 1);
    setenv("LDAPTIMEOUT", "1", 1);

    const int password = memfd_create("kavorine-fuzz-password", MFD_CLOEXEC);
    constexpr std::string_view kPassword = "played\n";
    if (password < 0 || fchmod(password, 0600) != 0
        || write(password, kPassword.data(), kPassword.size()) != static_cast<ssize_t>(kPassword.size()))
        std::abort();
    passwordFile = "/proc/self/fd/" + std::to_string(password);
    WatchForHangs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const LdapRunScript script = ReadLdapRunScript(std::string_view(reinterpret_cast<const char*>(data), size));
    SetUp(script);
    const CommandLine commandLine(script.arguments);

    // The tree is opened by NWCallsInit, from the setting, as in the program.
    ResetClientState(nullptr, {});
    fake_memory::Reset();
    fake_memory::LimitBlockSize(kLargestBlock);
    ClientOperations nwclient{};
    BindClientOperations(nwclient);
    WatchedRun run;
    run.objectName = commandLine.First();
    run.calls.reserve(64);
    run.standardInput = script.standardInput;
    run.clientLinesAllowed = true;
    const ClientOperations watched = WatchedClient(nwclient, run.calls);
    std::FILE* const names = WatchedInput(run.standardInput, run.inputReads, run.calls);
    Require(names != nullptr, "no stream for the standard input");
    // The deadline of the LDAP session takes the process's real-time timer,
    // which libFuzzer's own time-out uses: it is set again after the run.
    itimerval timer{};
    getitimer(ITIMER_REAL, &timer);

    runStarted = Now();
    PlayedLdapServer server(script.answers);
    const int freeBefore = LowestFreeDescriptor();  // the server's own descriptor open
    StartCapture();
    run.status = RunKavorine(commandLine.Count(), commandLine.Vector(), watched, names);
    // The session ends (its connection closed) with the source, as at the
    // end of the program.
    ResetClientState(nullptr, {});
    run.output = EndCapture();
    std::fclose(names);
    const bool allClosed = server.Stop();
    setitimer(ITIMER_REAL, &timer, nullptr);
    runStarted = 0;

    if (std::getenv("KAVORINE_FUZZ_SHOW") != nullptr) {
        // What the run printed and answered, for one input run again by hand.
        std::fprintf(stderr, "status %d\n-- standard output:\n%s\n-- standard error:\n%s--\n", run.status,
                     run.output.printed.c_str(), run.output.errors.c_str());
    }
    const std::vector<PrintedObject> objects = RequireSoundEnd(run);
    Require(fake_memory::BlocksHeld() == 0, "a value block or the read block was left");
    Require(LowestFreeDescriptor() == freeBefore, "a descriptor was left open");
    Require(allClosed, "a connection that the client left open");
    std::vector<SentEntry> entries;
    for (const std::string& sent : server.Sent())
        TakeSentEntries(sent, entries);
    RequireLdapOutput({script.arguments, script.baseDn}, objects, entries);
    fake_memory::Reset();
    return 0;
}
