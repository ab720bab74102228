/*
 * Finds a system DLL by its full path, fills a table with the addresses of its functions and hands
 * out a pointer to that table. LoadWldap32 and LoadCrypt32 each pass a file name and a filling
 * lambda to LoadOnce, which loads the DLL and keeps the table in static storage. Resolve stops the
 * filling at a missing function and names it in `problem`, while ResolveIfThere keeps a missing
 * paging function from becoming an error.
 */
#include "nwclient/ldap/wldap32/system_libraries_win32.h"

#include "nwclient/ldap/wldap32/wide_text_win32.h"

namespace {

// The DLL of the system folder, never one of the program's folder or the
// working folder.
HMODULE LoadSystemLibrary(const wchar_t* name, std::string& problem)
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // With a buffer that is too small, GetSystemDirectoryW returns the size it needs, so a length
    // of MAX_PATH or more means that `folder` was not filled.
    if (length == 0 || length >= MAX_PATH) {
        problem = "the system folder is not known";
        return nullptr;
    }
    const std::wstring path = std::wstring(folder, length) + L"\\" + name;
    // With a full path, this flag makes Windows look for the DLL's own dependencies beside it
    // instead of in the program's folder.
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) {
        // Read before the message is built, since the calls made for the text could change the
        // thread's last error.
        const DWORD error = GetLastError();
        problem = "cannot load the system's " + Utf8Text(name) + " (" + WindowsError(error) + ")";
    }
    return library;
}

template <typename Functions>
bool Resolve(HMODULE library, const char* name, Functions& target, std::string& problem)
{
    auto address = GetProcAddress(library, name);
    if (address == nullptr) {
        problem = std::string("the system's LDAP client has no ") + name;
        return false;
    }
    target = reinterpret_cast<Functions>(reinterpret_cast<void*>(address));
    return true;
}

template <typename Functions>
bool ResolveIfThere(HMODULE library, const char* name, Functions& target)
{
    std::string problem;
    return Resolve(library, name, target, problem);
}

template <typename Table, typename Fill>
const Table* LoadOnce(const wchar_t* file, Fill fill, std::string& problem)
{
    // The statics belong to one instantiation, so each table type has its own table and flag.
    static Table table;
    static bool loaded = false;
    if (loaded)
        return &table;
    HMODULE library = LoadSystemLibrary(file, problem);
    if (library == nullptr || !fill(library, table))
        return nullptr;
    // Set only after a complete fill. After a failure the next call tries again from the start.
    loaded = true;
    return &table;
}

}  // namespace

const Wldap32* LoadWldap32(std::string& problem)
{
    return LoadOnce<Wldap32>(
        L"wldap32.dll",
        [&problem](HMODULE library, Wldap32& table) {
// Each entry ends in `&&`, so the list expands to a chain closed by `true` that stops at the first
// missing function. This macro stays defined beyond the function because LoadCrypt32 uses it too.
#define KAVORINE_RESOLVE(name) Resolve(library, #name, table.name, problem) &&
#define KAVORINE_RESOLVE_IF_THERE(name) ResolveIfThere(library, #name, table.name) &&
#define KAVORINE_FORGET(name) table.name = nullptr;
            if (!(KAVORINE_WLDAP32_FUNCTIONS(KAVORINE_RESOLVE) true))
                return false;
            table.hasPaging = KAVORINE_WLDAP32_PAGING_FUNCTIONS(KAVORINE_RESOLVE_IF_THERE) true;
            // The chain may have stopped halfway, with some paging pointers already set. Clearing
            // them all keeps the rule that they are either all usable or all null.
            if (!table.hasPaging) {
                KAVORINE_WLDAP32_PAGING_FUNCTIONS(KAVORINE_FORGET)
            }
            return true;
#undef KAVORINE_FORGET
#undef KAVORINE_RESOLVE_IF_THERE
        },
        problem);
}

const Crypt32* LoadCrypt32(std::string& problem)
{
    return LoadOnce<Crypt32>(
        L"crypt32.dll",
        [&problem](HMODULE library, Crypt32& table) { return KAVORINE_CRYPT32_FUNCTIONS(KAVORINE_RESOLVE) true; },
        problem);
#undef KAVORINE_RESOLVE
}
