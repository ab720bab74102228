// The session over WLDAP32: the bounded wait for an answer, and the end of
// one that did not end.
#include "nwclient/ldap/wldap32/ldap_session_win32.h"

#include <chrono>
#include <memory>
#include <string>

#include "nwclient/client_status.h"
#include "nwclient/ldap/read_report.h"
#include "nwclient/ldap/wldap32/bounded_call_win32.h"
#include "nwclient/ldap/wldap32/ldap_session_internal_win32.h"

// Bounds the wait for an answer from WLDAP32 and ends a wait that ran out. WaitForResult calls
// ldap_result on the bounded thread with a limit from Timeval, and reads a failure's code there
// through LastResult. When the thread itself did not finish, callers go to WaitNotEnded, which
// gives up the connection. Limits are whole seconds, cut down but at least one: 2500 ms gives 2,
// 400 ms gives 1.
l_timeval Timeval(std::chrono::milliseconds bound)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(bound).count();
    return {static_cast<LONG>(seconds > 0 ? seconds : 1), 0};
}

ULONG LastResult(const Wldap32& wldap32, LDAP* ldap)
{
    ULONG result = LDAP_SUCCESS;
    if (wldap32.ldap_get_optionW(ldap, LDAP_OPT_ERROR_NUMBER, &result) != LDAP_SUCCESS)
        return LDAP_LOCAL_ERROR;
    const auto code = static_cast<LONG>(result);
    // LDAP_OTHER is 0x50, so -1 becomes 0x51, LDAP_SERVER_DOWN, which callers look for to connect
    // again, and -17 becomes 0x61.
    if (code >= -17 && code <= -1)
        return static_cast<ULONG>(LDAP_OTHER - code);
    if (result == LDAP_SUCCESS)
        return LDAP_LOCAL_ERROR;  // a failure that names no code is WLDAP32's own
    return result;
}

Bounded WaitForResult(const std::shared_ptr<WldapConnection>& connection, ULONG id, ULONG all,
                      std::chrono::milliseconds limit, TakenResult& taken)
{
    struct TakeJob {
        std::shared_ptr<WldapConnection> connection;
        ULONG id = 0;
        ULONG all = LDAP_MSG_ONE;
        l_timeval limit{};
        TakenResult taken;
    };
    auto job = std::make_shared<TakeJob>();
    job->connection = connection;
    job->id = id;
    job->all = all;
    job->limit = Timeval(limit);
    const Bounded waited = RunWithin(
        [job] {
            const Wldap32& wldap32 = *job->connection->wldap32;
            job->taken.type =
                wldap32.ldap_result(job->connection->ldap, job->id, job->all, &job->limit, &job->taken.message);
            if (job->taken.type == kResultFailed)
                job->taken.error = LastResult(wldap32, job->connection->ldap);
        },
        limit + std::chrono::seconds(1));
    // Copied only after Done, as the thread may still be writing otherwise. Done can also bring
    // type 0, no answer in time, which the caller must check.
    if (waited == Bounded::Done)
        taken = job->taken;
    return waited;
}

NWStatus LdapSession::WaitNotEnded(Bounded ended, const std::string& dn,
                                   const std::shared_ptr<WldapConnection>& used)
{
    // A newer connection that the session has since made is left in place.
    if (connection_ == used)
        connection_ = nullptr;  // the thread keeps it, and frees it should it ever end
    ReportProblem(settings_.url, SearchOf(dn) + (ended == Bounded::TimeUp ? "no answer in time"
                                                                          : "no thread can be started to bound its wait"));
    return kClientTransportFailure;
}
