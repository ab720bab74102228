#include "nwclient/regular_file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

int OpenRegularFile(const char* path, std::string& problem)
{
    // Opening a pipe waits for nothing (Wine opens a FIFO of its system so
    // too); a read from it would wait for its other end.
    const int descriptor = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (descriptor == -1) {
        problem = std::string("cannot open: ") + std::strerror(errno);
        return -1;
    }
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor))) != FILE_TYPE_DISK) {
        problem = "not a regular file";
        _close(descriptor);
        return -1;
    }
    return descriptor;
}

std::FILE* OpenRegularFileStream(const char* path, std::string& problem)
{
    const int descriptor = OpenRegularFile(path, problem);
    if (descriptor == -1)
        return nullptr;
    std::FILE* const stream = _fdopen(descriptor, "rb");
    if (stream == nullptr) {
        problem = std::string("cannot open: ") + std::strerror(errno);
        _close(descriptor);
    }
    return stream;
}
