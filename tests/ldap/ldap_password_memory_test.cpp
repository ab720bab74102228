// Where the password lives while the program holds it, after the bind: the
// program reads its names from standard input and waits there for the next
// one once it has reported the first, so the test looks at it then, from
// outside. Another process of the same user may neither read nor trace it;
// in its memory, as root reads it, the password is on its own locked pages
// alone (no copy in the heap, where libldap's bind request was); a core dump
// of it holds no byte of it. And a password whose pages cannot be locked is
// refused before anything connects.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/ldap/ldap_program_test.h"

namespace {

// A password that nothing in the program's memory holds by chance.
const std::string kPassword = "Qx7-held-on-locked-pages-only-Vb3";
const std::vector<std::string> kArguments = {"-", "/T"};
const std::string kName = ".CN=WordPro.OU=Apps.O=Acme";
const std::string kReport = "\n.CN=WordPro.OU=Apps.O=Acme,Title,Word Processor";

// A command run without CAP_SYS_PTRACE: as root, with that capability
// dropped, so that it may be read by a process of root's that has set the
// capability aside, as a process of any other user may be by another.
std::vector<std::string> WithoutTracing(std::vector<std::string> command)
{
    if (geteuid() == 0)
        command.insert(command.begin(), {"setpriv", "--bounding-set=-sys_ptrace", "--inh-caps=-sys_ptrace", "--"});
    return command;
}

// This thread's CAP_SYS_PTRACE, where it has it (as root), out of its
// effective capabilities for as long as this lives: the thread then reads
// other processes as any process of the same user would.
class TracingSetAside {
public:
    TracingSetAside()
    {
        if (syscall(SYS_capget, &header_, held_) != 0)
            throw std::runtime_error("capget failed");
        __user_cap_data_struct lowered[2] = {held_[0], held_[1]};
        lowered[CAP_TO_INDEX(CAP_SYS_PTRACE)].effective &= ~CAP_TO_MASK(CAP_SYS_PTRACE);
        if (syscall(SYS_capset, &header_, lowered) != 0)
            throw std::runtime_error("capset failed");
    }
    ~TracingSetAside() { syscall(SYS_capset, &header_, held_); }
    TracingSetAside(const TracingSetAside&) = delete;
    TracingSetAside& operator=(const TracingSetAside&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct held_[2]{};
};

// A mapping of the process, as /proc/PID/smaps shows it.
struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::string permissions;
    std::map<std::string, std::string> fields;  // Size, Rss, Locked, VmFlags, ...

    std::size_t KiB(const std::string& field) const
    {
        const auto found = fields.find(field);
        return found == fields.end() ? 0 : std::stoul(found->second);
    }
    bool HasFlag(const std::string& flag) const
    {
        const auto found = fields.find("VmFlags");
        std::istringstream flags(found == fields.end() ? "" : found->second);
        for (std::string each; flags >> each;) {
            if (each == flag)
                return true;
        }
        return false;
    }
};

std::vector<Mapping> Mappings(pid_t process)
{
    std::ifstream smaps("/proc/" + std::to_string(process) + "/smaps");
    std::vector<Mapping> mappings;
    for (std::string line; std::getline(smaps, line);) {
        const std::size_t colon = line.find(':');
        const std::size_t dash = line.find('-');
        if (dash != std::string::npos && (colon == std::string::npos || dash < colon)) {
            Mapping mapping;
            std::istringstream fields(line);
            std::string range;
            fields >> range >> mapping.permissions;
            mapping.start = std::stoull(range.substr(0, dash), nullptr, 16);
            mapping.end = std::stoull(range.substr(dash + 1), nullptr, 16);
            mappings.push_back(mapping);
        } else if (colon != std::string::npos && !mappings.empty()) {
            const std::size_t value = line.find_first_not_of(' ', colon + 1);
            mappings.back().fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
        }
    }
    return mappings;
}

// The mappings whose bytes hold the password, each with how often, from
// /proc/PID/mem. A mapping with no page in memory or in swap holds nothing
// that the program wrote. The sanitizer's shadow memory, of terabytes, holds
// bytes of its own only and is left out.
std::map<std::uintptr_t, std::size_t> MappingsHoldingThePassword(pid_t process, const std::vector<Mapping>& mappings)
{
    constexpr std::uintptr_t kLargest = std::uintptr_t{1} << 40;
    const int memory = open(("/proc/" + std::to_string(process) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (memory < 0)
        throw std::runtime_error("cannot open the program's memory");
    std::map<std::uintptr_t, std::size_t> holding;
    for (const Mapping& mapping : mappings) {
        if (mapping.permissions[0] != 'r' || mapping.KiB("Rss") + mapping.KiB("Swap") == 0
            || mapping.end - mapping.start > kLargest)
            continue;
        std::string bytes(mapping.end - mapping.start, '\0');
        if (pread(memory, bytes.data(), bytes.size(), static_cast<off_t>(mapping.start)) <= 0)
            continue;  // a mapping that the kernel does not let be read ([vvar])
        if (const std::size_t count = Occurrences(bytes, kPassword))
            holding[mapping.start] = count;
    }
    close(memory);
    return holding;
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class LdapPasswordMemory : public LdapProgramTest {
protected:
    void SetUp() override
    {
        LdapProgramTest::SetUp();
        SharedServer().Load(KAVORINE_SAMPLE_TREE);
        SharedServer().Modify(WriteFile("dn: " + SharedServer().Setting("USER_DN")
                                        + "\nchangetype: modify\nreplace: userPassword\nuserPassword: " + kPassword
                                        + "\n"));
    }
    void TearDown() override
    {
        SharedServer().Load(KAVORINE_SAMPLE_TREE);  // the user's own password again
        LdapProgramTest::TearDown();
    }

    // The program bound with kPassword (or anonymous), reading names from
    // standard input; `whileHeld` is done once it has reported the first
    // and waits for the next.
    ProcessResult RunHeld(bool bound, const std::vector<std::string>& launcher,
                          const std::function<void(pid_t)>& whileHeld)
    {
        LdapRun run = BoundRun(kArguments);
        if (bound) {
            run.passwordFile = WriteFileWithMode("password", kPassword + "\n", 0600);
        } else {
            run.user.reset();
            run.passwordFile.reset();
        }
        run.launcher = launcher;
        run.standardInput = kName + "\n";
        run.whenOutputHolds = OutputAwaited{kReport, whileHeld};
        return RunAgainstLdap(run, Directory());
    }
};

// As the same user, without CAP_SYS_PTRACE, from the program's own parent
// (whom Yama's ptrace_scope 1 would let trace it): the memory of the program
// that holds the password cannot be opened, as it could be opened when it
// holds none. Opening it takes what tracing it would (PTRACE_MODE_ATTACH);
// a core dump is not written of a process that may not be traced so.
TEST_F(LdapPasswordMemory, HolderIsNeitherReadNorTracedByTheSameUser)
{
    const struct {
        const char* what;
        bool bound;
        int openError;  // 0: opened
    } cases[] = {
        {"bound: the password is held", true, EACCES},
        {"anonymous: no password", false, 0},
    };
    for (const auto& held : cases) {
        SCOPED_TRACE(held.what);
        int openError = -1;
        const ProcessResult result = RunHeld(held.bound, WithoutTracing({}), [&](pid_t program) {
            const TracingSetAside untraced;
            const int memory = open(("/proc/" + std::to_string(program) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
            openError = memory < 0 ? errno : 0;
            if (memory >= 0)
                close(memory);
        });
        ExpectRun(result, kReport, 0);
        EXPECT_EQ(openError, held.openError) << std::strerror(openError);
    }
}

// As root, who may read it: every mapping of the program's memory, and a
// core dump of it made with gdb's gcore.
TEST_F(LdapPasswordMemory, PasswordIsOnItsLockedPagesAloneWhileHeld)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "reading the memory of a process that is not dumpable takes root (CAP_SYS_PTRACE)";
    std::vector<Mapping> mappings;
    std::map<std::uintptr_t, std::size_t> holding;
    std::string core;
    ProcessResult gcore;
    const std::string corePrefix = (Directory() / "core").string();
    const ProcessResult result = RunHeld(true, {}, [&](pid_t program) {
        mappings = Mappings(program);
        holding = MappingsHoldingThePassword(program, mappings);
        // The sanitizer build's process reserves terabytes that gcore would
        // write out: its memory, read above, holds all that a core would.
        if (!KAVORINE_SANITIZED) {
            gcore = RunProcess({{"gcore", "-o", corePrefix, std::to_string(program)}});
            core = FileText(corePrefix + "." + std::to_string(program));
        }
    });
    ExpectRun(result, kReport, 0);
    ASSERT_EQ(holding.size(), 1u) << "mappings that hold the password";
    EXPECT_EQ(holding.begin()->second, 1u);
    for (const Mapping& mapping : mappings) {
        if (mapping.start != holding.begin()->first)
            continue;
        EXPECT_GT(mapping.KiB("Size"), 0u);
        EXPECT_EQ(mapping.KiB("Locked"), mapping.KiB("Size")) << "Locked: " << mapping.fields.at("Locked");
        EXPECT_TRUE(mapping.HasFlag("lo")) << mapping.fields.at("VmFlags");
        EXPECT_TRUE(mapping.HasFlag("dd")) << mapping.fields.at("VmFlags");
    }
    if (!KAVORINE_SANITIZED) {
        EXPECT_EQ(gcore.exitStatus, 0) << gcore.standardError;
        EXPECT_GT(core.size(), 0u);
        EXPECT_EQ(Occurrences(core, kPassword), 0u);
    }
}

// Where the locked-memory limit (RLIMIT_MEMLOCK) leaves no room for the
// password's pages, the run ends as for any other problem of the password
// file: before anything connects. Root is not bound by the limit:
// CAP_IPC_LOCK is dropped. An anonymous read locks nothing and goes on.
TEST_F(LdapPasswordMemory, PasswordWhosePagesCannotBeLockedIsRefused)
{
    const auto limited = [](const std::string& bytes) {
        std::vector<std::string> launcher = {"prlimit", "--memlock=" + bytes + ":" + bytes, "--"};
        if (geteuid() == 0)
            launcher.insert(launcher.begin(), {"setpriv", "--bounding-set=-ipc_lock", "--inh-caps=-ipc_lock", "--"});
        return launcher;
    };
    const struct {
        const char* what;
        std::string limit;
        std::string words;
    } cases[] = {
        {"no locked memory at all", "0", "Operation not permitted; the locked-memory limit (ulimit -l) is 0 KiB"},
        {"less than the pages", "8192", "Cannot allocate memory; the locked-memory limit (ulimit -l) is 8 KiB"},
    };
    for (const auto& limit : cases) {
        SCOPED_TRACE(limit.what);
        LdapRun run = BoundRun({kName, "/T"});
        run.launcher = limited(limit.limit);
        const std::size_t logSize = SharedServer().LogSize();
        ExpectRun(RunAgainstLdap(run, Directory()), "\nNWCallsInit returned FFFFFFFF", 1,
                  "NetWare host client: password file " + *run.passwordFile
                      + ": cannot lock the memory that holds the password (16 KiB): " + limit.words + "\n");
        const std::string log = SharedServer().LogSince(logSize);
        EXPECT_EQ(log.find(" ACCEPT "), std::string::npos) << log;

        run.user.reset();
        run.passwordFile.reset();
        ExpectRun(RunAgainstLdap(run, Directory()), kReport, 0);
    }
}

}  // namespace
