#include "nwclient/ldap/settings/secret.h"

#include <windows.h>

#include "nwclient/ldap/wldap32/wide_text_win32.h"

// The pages are locked in memory, so that they are never written to the page
// file. Windows lets a process lock as much as its minimum working set allows,
// far more than a password needs; a password whose pages cannot be locked is
// not held at all.
char* MapSecretPages(std::size_t capacity, std::size_t& mapped, std::string& problem)
{
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const std::size_t pageSize = system.dwPageSize;
    mapped = (capacity + pageSize - 1) / pageSize * pageSize;
    void* pages = VirtualAlloc(nullptr, mapped, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (pages == nullptr) {
        problem = "no memory to hold the password";
        return nullptr;
    }
    if (!VirtualLock(pages, mapped)) {
        problem = "cannot lock the memory that holds the password (" + std::to_string(mapped / 1024)
                  + " KiB): " + WindowsError(GetLastError());
        VirtualFree(pages, 0, MEM_RELEASE);
        return nullptr;
    }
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
