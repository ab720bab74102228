// A bound on a call into WLDAP32, which cannot bound every wait itself (it
// ignores the connect's timeout, and a bind, a StartTLS or an ldaps
// handshake waits for as long as the server stays silent).
#pragma once

#include <chrono>
#include <functional>

enum class Bounded {
    Done,
    TimeUp,
    NoThread,  // none could be started: `work` has not run
};

// Runs `work` on a thread of its own and waits for it at most `limit`. When
// the time is up first, the thread is then left to itself, with
// `work` and what it holds: whatever it shares must be held by it (by
// shared_ptr), and the caller touches none of it again. The process ends soon
// after, which ends the thread.
Bounded RunWithin(std::function<void()> work, std::chrono::milliseconds limit);
