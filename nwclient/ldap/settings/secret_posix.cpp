#include "nwclient/ldap/settings/secret.h"

#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Why `mapped` bytes could not be locked: the system's words and, where the
// locked-memory limit applies, that limit.
std::string LockProblem(int error, std::size_t mapped)
{
    std::string problem = "cannot lock the memory that holds the password (" + std::to_string(mapped / 1024)
                          + " KiB): " + strerror(error);
    rlimit limit{};
    if (getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        problem += "; the locked-memory limit (ulimit -l) is " + std::to_string(limit.rlim_cur / 1024) + " KiB";
    return problem;
}

}  // namespace

// The pages are locked, so that they are never written to swap, and left out
// of core dumps. From then on, for the rest of the run, the process is not
// dumpable, as ssh-agent makes itself: no core dump is written of it, and
// no process of the same user but one with CAP_SYS_PTRACE (root) may trace
// it or read its memory (/proc/PID/mem, process_vm_readv), so that the
// copies that the libraries make while they bind are out of their reach too.
// A password whose pages cannot be locked is not held at all.
char* MapSecretPages(std::size_t capacity, std::size_t& mapped, std::string& problem)
{
    const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    mapped = (capacity + pageSize - 1) / pageSize * pageSize;
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        problem = std::string("cannot keep the process from being dumped or traced: ") + strerror(errno);
        return nullptr;
    }
    void* pages = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        problem = "no memory to hold the password";
        return nullptr;
    }
    // Through the system call itself: the sanitizers' run-time replaces
    // mlock by a function that locks nothing and says it did.
    if (syscall(SYS_mlock, pages, mapped) != 0) {
        problem = LockProblem(errno, mapped);
    } else if (madvise(pages, mapped, MADV_DONTDUMP) != 0) {
        problem = std::string("cannot keep the password out of core dumps: ") + strerror(errno);
    } else {
        return static_cast<char*>(pages);
    }
    munmap(pages, mapped);
    return nullptr;
}

void UnmapSecretPages(char* pages, std::size_t mapped)
{
    munmap(pages, mapped);
}

void WipeBytes(char* bytes, std::size_t size)
{
    explicit_bzero(bytes, size);
}
