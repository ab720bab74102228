/*
 * Holds SIGPIPE back between constructor and destructor, which must run on the same thread, since
 * the signal mask belongs to a thread.
 */
#include "nwclient/ldap/libldap/sigpipe_block.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>

namespace {

sigset_t PipeSignal()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    return signals;
}

bool Pending()
{
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

SigpipeBlock::SigpipeBlock() : pendingBefore_(Pending())
{
    const sigset_t pipe = PipeSignal();
    pthread_sigmask(SIG_BLOCK, &pipe, &previousMask_);
}

SigpipeBlock::~SigpipeBlock()
{
    const int savedErrno = errno;
    const sigset_t pipe = PipeSignal();
    if (!pendingBefore_ && Pending()) {
        // With no wait, an absent signal ends the loop with EAGAIN; only an interruption tries
        // again.
        const timespec noWait{0, 0};
        while (sigtimedwait(&pipe, nullptr, &noWait) == -1 && errno == EINTR) {
        }
    }
    // Where the caller had it blocked already, as in a nested SigpipeBlock, it stays blocked.
    if (sigismember(&previousMask_, SIGPIPE) == 0)
        pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
    errno = savedErrno;
}
