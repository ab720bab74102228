// The password asked for at the terminal on Linux, by libbsd's
// readpassphrase: /dev/tty, never standard input or output, echo off while
// the line is typed. It puts the terminal's settings back however the read
// ends; a signal that comes during the read (Ctrl-C, a hang-up, SIGTERM) is
// sent again once they are back, and ends the program as it would have.
// readpassphrase takes a terminal opened as descriptor 0 for standard input
// and leaves its echo on: the program opens the null device in place of a
// standard descriptor that its caller closed before the client starts.
#include <bsd/readpassphrase.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "nwclient/ldap/settings/password_line.h"
#include "nwclient/ldap/settings/system_settings.h"
#include "nwclient/ldap/shown_text.h"

namespace {

constexpr const char* kTerminal = "/dev/tty";

// The room for the line: one byte more than a password may hold, which tells
// a longer line, and the end that readpassphrase writes after it.
constexpr std::size_t kLineRoom = kPasswordLimit + 2;

// A byte that readpassphrase never writes: the room is filled with it first,
// so that the last zero byte in the room is the line's end and any zero byte
// before it was typed.
constexpr char kUnwritten = '\x01';

}  // namespace

AskedPassword AskForPassword(const char* user, Secret& password, std::string& problem)
{
    // readpassphrase says no more than ENOTTY where it cannot open the
    // terminal; opened here first, it says why.
    const int terminal = open(kTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal == -1) {
        problem = std::string(kTerminal) + ": " + strerror(errno);
        return AskedPassword::NoTerminal;
    }
    close(terminal);
    if (std::string why; !password.Reserve(kLineRoom, why)) {
        problem = "cannot ask for the password: " + why;
        return AskedPassword::Refused;
    }
    char* const room = password.data();
    std::memset(room, kUnwritten, kLineRoom);
    const std::string prompt = "Password for " + ShownText(user) + ": ";
    if (readpassphrase(prompt.c_str(), room, kLineRoom, RPP_REQUIRE_TTY | RPP_ECHO_OFF) == nullptr) {
        problem = std::string("cannot read the password at the terminal: ") + strerror(errno);
        password.Wipe();
        return AskedPassword::Refused;
    }
    const auto* end = static_cast<const char*>(memrchr(room, '\0', kLineRoom));
    const std::string_view line(room, static_cast<std::size_t>(end - room));
    if (const LineFault fault = FaultOfLine(line); fault != LineFault::None) {
        problem = "the password typed at the terminal " + LineFaultWords(fault);
        password.Wipe();
        return AskedPassword::Refused;
    }
    password.Resize(line.size());
    return AskedPassword::Read;
}
