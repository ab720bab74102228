// KAVORINE.EXE reads the names of a "-" run byte for byte, as the program
// does on other systems: in the C runtime's text mode a Ctrl-Z byte would end
// standard input there, and every name after it would be lost. The program
// takes CR LF off each line itself. Standard output keeps its text mode.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

// Set before main, once the C runtime has made its streams.
[[maybe_unused]] const int kInputMode = _setmode(_fileno(stdin), _O_BINARY);

}  // namespace
