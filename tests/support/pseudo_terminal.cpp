#include "tests/support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

PseudoTerminal::PseudoTerminal()
{
    if (openpty(&keyboard_, &child_, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
    fcntl(keyboard_, F_SETFD, FD_CLOEXEC);
    fcntl(child_, F_SETFD, FD_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal()
{
    close(keyboard_);
    close(child_);
}

std::string PseudoTerminal::ReadUntil(std::string_view text, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::string written;
    while (text.empty() || written.find(text) == std::string::npos) {
        using std::chrono::milliseconds;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{keyboard_, POLLIN, 0};
        const int got = poll(&ready, 1, static_cast<int>(std::max<milliseconds::rep>(left.count(), 0)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        char bytes[512];
        const ssize_t size = read(keyboard_, bytes, sizeof bytes);
        if (size <= 0)
            break;
        written.append(bytes, static_cast<std::size_t>(size));
    }
    return written;
}

void PseudoTerminal::Type(std::string_view keys)
{
    while (!keys.empty()) {
        const ssize_t size = write(keyboard_, keys.data(), keys.size());
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            throw std::runtime_error(std::string("cannot type at the terminal: ") + std::strerror(errno));
        keys.remove_prefix(static_cast<std::size_t>(size));
    }
}

termios PseudoTerminal::Settings() const
{
    termios settings{};
    if (tcgetattr(child_, &settings) != 0)
        throw std::runtime_error(std::string("tcgetattr failed: ") + std::strerror(errno));
    return settings;
}

bool SameSettings(const termios& one, const termios& other)
{
    return one.c_iflag == other.c_iflag && one.c_oflag == other.c_oflag && one.c_cflag == other.c_cflag
           && one.c_lflag == other.c_lflag && std::memcmp(one.c_cc, other.c_cc, sizeof one.c_cc) == 0;
}

pid_t PseudoTerminal::ForegroundGroup() const
{
    return tcgetpgrp(keyboard_);
}
