// A bound on a blocking wait that the LDAP library cannot bound itself (the
// TLS handshake waits as long as the server stays silent): when the time is
// up, the connection's socket is shut down, which ends every wait on it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class Deadline {
public:
    // From now on, for `limit`, over the socket that `socket` holds (-1 while
    // there is none).
    Deadline(const std::atomic<int>& socket, std::chrono::milliseconds limit);
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    ~Deadline();

    // True once the time was up before the wait ended.
    bool Expired() const { return expired_.load(); }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::atomic<bool> expired_ = false;
    std::thread watch_;
};
