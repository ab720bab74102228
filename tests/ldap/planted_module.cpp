// A module that the program must never load: planted in a working folder as
// kavorine-ldap.so, it says on standard output that it was loaded, the moment
// it is.
#include <unistd.h>

namespace {

__attribute__((constructor)) void SayLoaded()
{
    const char text[] = "planted module loaded\n";
    if (write(STDOUT_FILENO, text, sizeof text - 1) < 0)
        _exit(99);
}

}  // namespace
