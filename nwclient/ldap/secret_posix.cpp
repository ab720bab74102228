/*
 * Keeps a secret in anonymous pages of its own, which are zeroed before they go back to the
 * system.
 */
#include "nwclient/ldap/secret.h"

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

bool Secret::Reserve(std::size_t capacity)
{
    // The pages are never moved or enlarged: a later call only tells whether the first capacity
    // suffices.
    if (pages_ != nullptr)
        return capacity <= capacity_;
    const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192.
    const std::size_t mapped = (capacity + pageSize - 1) / pageSize * pageSize;
    void* pages = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return false;
    // No core dump holds them.
    madvise(pages, mapped, MADV_DONTDUMP);
    pages_ = static_cast<char*>(pages);
    mapped_ = mapped;
    capacity_ = capacity;
    return true;
}

void WipeBytes(char* bytes, std::size_t size)
{
    // Unlike a plain memset, this is not optimised away when the bytes are not read again.
    explicit_bzero(bytes, size);
}

void Secret::Wipe()
{
    if (pages_ != nullptr)
        explicit_bzero(pages_, capacity_);
    size_ = 0;
}

Secret::~Secret()
{
    if (pages_ == nullptr)
        return;
    Wipe();
    munmap(pages_, mapped_);
}
