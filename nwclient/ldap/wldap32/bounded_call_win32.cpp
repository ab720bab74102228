/*
 * Hands a heap copy of the work to a new thread, so that it outlives a caller that stops waiting.
 */
#include "nwclient/ldap/wldap32/bounded_call_win32.h"

#include <windows.h>

#include <memory>

namespace {

DWORD WINAPI RunWork(void* parameter)
{
    const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(parameter));
    (*work)();
    return 0;
}

}  // namespace

Bounded RunWithin(std::function<void()> work, std::chrono::milliseconds limit)
{
    auto job = std::make_unique<std::function<void()>>(std::move(work));
    HANDLE thread = CreateThread(nullptr, 0, RunWork, job.get(), 0, nullptr);
    if (thread == nullptr)
        return Bounded::NoThread;
    // Released only once the thread exists: before that, `job` still frees the work when
    // CreateThread fails.
    job.release();  // the thread's own from now on
    const DWORD waited = WaitForSingleObject(thread, static_cast<DWORD>(limit.count()));
    CloseHandle(thread);
    // A failed wait also counts as TimeUp, since the work may still be running.
    return waited == WAIT_OBJECT_0 ? Bounded::Done : Bounded::TimeUp;
}
