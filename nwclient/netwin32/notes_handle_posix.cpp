// Stream handles on POSIX systems: a file descriptor. The bytes are held in an
// anonymous memory file (an unlinked temporary file where there is none), so
// that any size can be read back, unlike through a pipe.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "nwclient/netwin32/notes_handle.h"

namespace {

int MakeAnonymousFile()
{
#if defined(__linux__)
    return memfd_create("nwhost-stream", MFD_CLOEXEC);
#else
    char path[] = "/tmp/nwhost-stream-XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor != -1)
        unlink(path);
    return descriptor;
#endif
}

bool WriteAll(int descriptor, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

bool MakeStreamHandle(const char* bytes, std::size_t size, NWStreamHandle& handle)
{
    const int descriptor = MakeAnonymousFile();
    if (descriptor == -1)
        return false;
    if (!WriteAll(descriptor, bytes, size) || lseek(descriptor, 0, SEEK_SET) != 0) {
        close(descriptor);
        return false;
    }
    handle = descriptor;
    return true;
}

bool MakeUnreadableStreamHandle(NWStreamHandle& handle)
{
    // Open for writing only: every read fails.
    const int descriptor = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (descriptor == -1)
        return false;
    handle = descriptor;
    return true;
}
