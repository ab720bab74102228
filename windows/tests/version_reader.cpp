// Prints the version information of a Windows program as the system's version
// API reads it: the fixed numbers, the translation, then each string value.
//
// Usage: VERREAD.EXE PROGRAM.EXE
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

// The strings print in this order, and the VersionInformation test compares the whole output, so a
// reordering here breaks it.
const char* const kStringNames[] = {
    "Comments",       "FileDescription",  "FileVersion", "InternalName",
    "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion",
};

// Each DWORD packs two 16-bit parts, the upper one first: 0x00010002 and 0 print as 1.2.0.0.
void PrintVersion(const char* label, DWORD high, DWORD low)
{
    std::printf("%s %u.%u.%u.%u\n", label, HIWORD(high), LOWORD(high), HIWORD(low), LOWORD(low));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::printf("usage: VERREAD PROGRAM.EXE\n");
        return 2;
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
    std::vector<char> data(size);
    // A size of 0 means there is nothing to read, and testing it first keeps the empty buffer from
    // being passed on.
    if (size == 0 || !GetFileVersionInfoA(argv[1], 0, size, data.data())) {
        std::printf("no version information\n");
        return 1;
    }

    // The queries below return pointers into data, so it must outlive them and nothing is freed
    // separately.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length)) {
        std::printf("no fixed file information\n");
        return 1;
    }
    PrintVersion("FILEVERSION", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    PrintVersion("PRODUCTVERSION", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    std::printf("FILETYPE %u\n", static_cast<unsigned>(fixed->dwFileType));

    WORD* translation = nullptr;
    // The length is in bytes: 4 cover one language and code page pair, and only the first pair is
    // used.
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length)
        || length < 4) {
        std::printf("no translation\n");
        return 1;
    }
    char block[32];
    // Language 0x0409 and code page 0x04B0 give 040904B0, which also names the string block looked
    // up below.
    std::snprintf(block, sizeof block, "%04X%04X", translation[0], translation[1]);
    std::printf("Translation %s\n", block);

    for (const char* name : kStringNames) {
        char path[128];
        std::snprintf(path, sizeof path, "\\StringFileInfo\\%s\\%s", block, name);
        char* value = nullptr;
        // A missing string gets its own line and the loop goes on, so the exit status stays 0.
        if (VerQueryValueA(data.data(), path, reinterpret_cast<void**>(&value), &length) && value != nullptr)
            std::printf("%s=%s\n", name, value);
        else
            std::printf("%s is missing\n", name);
    }
    return 0;
}
