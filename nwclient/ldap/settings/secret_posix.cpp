/*
 * Backs a Secret with private anonymous pages straight from the kernel, so that the core dump
 * exclusion covers no other data; UnmapSecretPages must get the `mapped` that MapSecretPages set.
 */
#include "nwclient/ldap/settings/secret.h"

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

char* MapSecretPages(std::size_t capacity, std::size_t& mapped)
{
    const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounded up to whole pages: with pages of 4096 bytes, 5000 becomes 8192; 0 stays 0, which
    // mmap refuses.
    mapped = (capacity + pageSize - 1) / pageSize * pageSize;
    void* pages = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return nullptr;
    // No core dump holds them.
    madvise(pages, mapped, MADV_DONTDUMP);
    return static_cast<char*>(pages);
}

void UnmapSecretPages(char* pages, std::size_t mapped)
{
    munmap(pages, mapped);
}

void WipeBytes(char* bytes, std::size_t size)
{
    explicit_bzero(bytes, size);
}
