/*
 * Arms a one-shot timer whose signal handler shuts down the watched socket, so a blocked wait on
 * it returns. Handler and object share two file-level atomics, hence one deadline at a time.
 */
#include "nwclient/ldap/libldap/deadline.h"

#include <sys/socket.h>
#include <sys/time.h>

namespace {

std::atomic<const std::atomic<int>*> watchedSocket = nullptr;
std::atomic<bool> timeIsUp = false;

static_assert(std::atomic<const std::atomic<int>*>::is_always_lock_free && std::atomic<int>::is_always_lock_free
                  && std::atomic<bool>::is_always_lock_free,
              "the signal handler uses lock-free atomics only");

extern "C" void EndTheWait(int)
{
    // Set before the shutdown, so whoever wakes from it already finds Expired() true.
    timeIsUp = true;
    if (const std::atomic<int>* socket = watchedSocket.load()) {
        if (const int descriptor = socket->load(); descriptor >= 0)
            shutdown(descriptor, SHUT_RDWR);  // async-signal-safe
    }
}

// Splits the limit because tv_usec must stay below a million: 2500 ms gives 2 s and 500000 us.
// Zero disarms the timer.
void SetTimer(std::chrono::milliseconds limit)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
    const auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(limit - seconds);
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(seconds.count());
    timer.it_value.tv_usec = static_cast<suseconds_t>(microseconds.count());
    setitimer(ITIMER_REAL, &timer, nullptr);
}

}  // namespace

Deadline::Deadline(const std::atomic<int>& socket, std::chrono::milliseconds limit)
{
    watchedSocket = &socket;
    timeIsUp = false;
    struct sigaction action {};
    action.sa_handler = EndTheWait;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // the waits go on, and find the socket shut
    sigaction(SIGALRM, &action, &previousAction_);
    SetTimer(limit);
}

Deadline::~Deadline()
{
    // Disarm first: a late SIGALRM under a restored default action would kill the process.
    SetTimer(std::chrono::milliseconds::zero());
    sigaction(SIGALRM, &previousAction_, nullptr);
    watchedSocket = nullptr;
}

bool Deadline::Expired() const
{
    return timeIsUp;
}
