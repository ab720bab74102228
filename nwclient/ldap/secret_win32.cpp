/*
 * Keeps a secret in pages of its own from VirtualAlloc, zeroed before they are released.
 */
#include "nwclient/ldap/secret.h"

#include <windows.h>

bool Secret::Reserve(std::size_t capacity)
{
    // Memory is allocated once; later calls only compare against the first capacity.
    if (pages_ != nullptr)
        return capacity <= capacity_;
    void* pages = VirtualAlloc(nullptr, capacity, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (pages == nullptr)
        return false;
    // Kept in memory, out of the page file, where the system allows it.
    VirtualLock(pages, capacity);
    pages_ = static_cast<char*>(pages);
    mapped_ = capacity;
    capacity_ = capacity;
    return true;
}

void WipeBytes(char* bytes, std::size_t size)
{
    // The compiler may not drop this call, as it could a memset before a release.
    SecureZeroMemory(bytes, size);
}

void Secret::Wipe()
{
    if (pages_ != nullptr)
        SecureZeroMemory(pages_, capacity_);
    size_ = 0;
}

Secret::~Secret()
{
    if (pages_ == nullptr)
        return;
    // Must come first, while the pages are still mapped and locked.
    Wipe();
    VirtualUnlock(pages_, mapped_);
    // MEM_RELEASE requires a size of 0 and frees the whole reservation.
    VirtualFree(pages_, 0, MEM_RELEASE);
}
