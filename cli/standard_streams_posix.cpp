// On Linux a descriptor that the caller closed is the lowest free number,
// which the next file or socket opened would take: the LDAP connection as
// standard output, say, would be sent the report line.
#include "cli/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool OpenMissingStandardStreams()
{
    // Standard input write-only, standard output and error read-only: a
    // read or a write fails with EBADF, as on the closed descriptor.
    constexpr int kOtherWay[] = {O_WRONLY, O_RDONLY, O_RDONLY};
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Those below it are open: the null device gets this number.
        const int opened = open("/dev/null", kOtherWay[descriptor] | O_NOCTTY);
        if (opened != descriptor) {
            const int error = errno;
            if (opened != -1)
                close(opened);
            std::fprintf(stderr, "kavorine: /dev/null: %s\n",
                         opened == -1 ? std::strerror(error) : "opened as another descriptor");
            return false;
        }
    }
    return true;
}
