// A bound on a blocking wait that the LDAP library cannot bound itself (the
// TLS handshake waits as long as the server stays silent): when the time is
// up, the connection's socket is shut down, which ends every wait on it.
//
// The bound is a real-time timer of the process and its signal, SIGALRM,
// taken over for as long as the deadline lives; nwclient runs in a
// program of one thread, and one deadline at a time.
#pragma once

#include <signal.h>

#include <atomic>
#include <chrono>

class Deadline {
public:
    // From now on, for `limit`, over the socket that `socket` holds (-1 while
    // there is none).
    Deadline(const std::atomic<int>& socket, std::chrono::milliseconds limit);
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    ~Deadline();

    // True once the time was up before the wait ended.
    bool Expired() const;

private:
    struct sigaction previousAction_ {};
};
