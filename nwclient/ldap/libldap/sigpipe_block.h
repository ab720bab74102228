// For as long as it lives, a write to a connection that the other end has
// closed fails with EPIPE instead of ending the program with SIGPIPE. The
// LDAP library writes with plain send() and write(), which raise the signal;
// the module's operations run under this, and the program around them keeps
// its own handling of the signal (on its standard output above all).
//
// The signal is blocked for the calling thread; one that the writes raised
// meanwhile is taken before the block is lifted, so it is never delivered. A
// SIGPIPE that was pending before, and the signal's disposition, are left as
// they were.
#pragma once

#ifdef _WIN32
// Windows has no SIGPIPE: a write to a closed connection fails on its own.
class SigpipeBlock {
public:
    SigpipeBlock() {}
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;
};
#else
#include <signal.h>

class SigpipeBlock {
public:
    SigpipeBlock();
    ~SigpipeBlock();
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t previousMask_{};
    bool pendingBefore_ = false;
};
#endif
