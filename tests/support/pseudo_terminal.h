// A pseudo-terminal for a child to take as its controlling terminal
// (ProcessRun::terminal): what the child writes to it is read here, what is
// typed here reaches the child, and its settings can be looked at while the
// child runs and after.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>

class PseudoTerminal {
public:
    PseudoTerminal();  // throws where none can be opened
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal();

    // The child's side, for ProcessRun::terminal (closed on exec).
    int ChildSide() const { return child_; }

    // What the child has written to it since the last call, once that holds
    // `text` (none: until nothing more is there), or once `wait` has passed
    // without it.
    std::string ReadUntil(std::string_view text, std::chrono::milliseconds wait);
    // What the child has written and is not read yet.
    std::string ReadWaiting() { return ReadUntil({}, std::chrono::milliseconds(0)); }

    // Bytes typed at the keyboard.
    void Type(std::string_view keys);

    termios Settings() const;

    // The terminal's foreground process group: where a signal of the keyboard
    // would go.
    pid_t ForegroundGroup() const;

private:
    int keyboard_ = -1;  // the side that this process reads and writes
    int child_ = -1;
};

// The settings that a program may change and should put back: modes and
// control characters.
bool SameSettings(const termios& one, const termios& other);
