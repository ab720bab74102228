// Stream handles on Windows: a Win32 file handle. The bytes are held in a
// temporary file that the system deletes when the reader closes the handle, so
// that any size can be read back, unlike through a pipe.
#include <windows.h>

#include <algorithm>

#include "nwclient/netwin32/notes_handle.h"

namespace {

constexpr std::size_t kWriteStep = 1 << 20;

// A new temporary file, deleted on close. `access` is what the handle may do.
HANDLE CreateTemporaryFile(DWORD access)
{
    char directory[MAX_PATH];
    char path[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof directory, directory);
    if (length == 0 || length >= sizeof directory || GetTempFileNameA(directory, "nws", 0, path) == 0)
        return INVALID_HANDLE_VALUE;
    return CreateFileA(path, access, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

bool WriteAll(HANDLE file, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const DWORD step = static_cast<DWORD>(std::min(size, kWriteStep));
        DWORD written = 0;
        if (!WriteFile(file, bytes, step, &written, nullptr) || written == 0)
            return false;
        bytes += written;
        size -= written;
    }
    return true;
}

}  // namespace

bool MakeStreamHandle(const char* bytes, std::size_t size, NWStreamHandle& handle)
{
    const HANDLE file = CreateTemporaryFile(GENERIC_READ | GENERIC_WRITE);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    if (!WriteAll(file, bytes, size) || SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        CloseHandle(file);
        return false;
    }
    handle = reinterpret_cast<NWStreamHandle>(file);
    return true;
}

bool MakeUnreadableStreamHandle(NWStreamHandle& handle)
{
    // Open for writing only: every read fails.
    const HANDLE file = CreateTemporaryFile(GENERIC_WRITE);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    handle = reinterpret_cast<NWStreamHandle>(file);
    return true;
}
