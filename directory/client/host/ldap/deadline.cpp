/*
 * A watcher thread sleeps on the condition variable until the destructor marks the wait as done or
 * the limit passes.
 */
#include "directory/client/host/ldap/deadline.h"

#include <sys/socket.h>

Deadline::Deadline(const std::atomic<int>& socket, std::chrono::milliseconds limit)
    : watch_([this, &socket, limit] {
          std::unique_lock lock(mutex_);
          if (ended_.wait_for(lock, limit, [this] { return done_; }))
              return;
          // Set before the shutdown, so that a wait woken by it already finds Expired() true.
          expired_ = true;
          if (const int descriptor = socket.load(); descriptor >= 0)
              shutdown(descriptor, SHUT_RDWR);
      })
{
}

Deadline::~Deadline()
{
    {
        const std::lock_guard lock(mutex_);
        done_ = true;
    }
    ended_.notify_one();
    watch_.join();
}
