#include "nwclient/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int OpenRegularFile(const char* path, std::string& problem)
{
    // Opening a FIFO or a device waits for nothing with O_NONBLOCK; what was
    // opened is looked at before anything is read from it, and a regular
    // file is read as usual once the flag is cleared.
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor == -1) {
        problem = std::string("cannot open: ") + std::strerror(errno);
        return -1;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        problem = std::string("cannot open: ") + std::strerror(errno);
        close(descriptor);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        problem = "not a regular file";
        close(descriptor);
        return -1;
    }
    if (fcntl(descriptor, F_SETFL, O_RDONLY) != 0) {
        problem = std::string("cannot open: ") + std::strerror(errno);
        close(descriptor);
        return -1;
    }
    return descriptor;
}

std::FILE* OpenRegularFileStream(const char* path, std::string& problem)
{
    const int descriptor = OpenRegularFile(path, problem);
    if (descriptor == -1)
        return nullptr;
    std::FILE* const stream = fdopen(descriptor, "rb");
    if (stream == nullptr) {
        problem = std::string("cannot open: ") + std::strerror(errno);
        close(descriptor);
    }
    return stream;
}
