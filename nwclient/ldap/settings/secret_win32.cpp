#include "nwclient/ldap/settings/secret.h"

#include <windows.h>

char* MapSecretPages(std::size_t capacity, std::size_t& mapped)
{
    void* pages = VirtualAlloc(nullptr, capacity, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (pages == nullptr)
        return nullptr;
    // Kept in memory, out of the page file, where the system allows it.
    VirtualLock(pages, capacity);
    mapped = capacity;
    return static_cast<char*>(pages);
}

void UnmapSecretPages(char* pages, std::size_t mapped)
{
    VirtualUnlock(pages, mapped);
    VirtualFree(pages, 0, MEM_RELEASE);
}

void WipeBytes(char* bytes, std::size_t size)
{
    SecureZeroMemory(bytes, size);
}
