// The session over libldap: the bound of a wait for an answer, and the end
// of one whose answer libldap could not take.
//
// A listing's waits have ldap_result's own bound, with no timer of the
// process for each of its entries: its connection's socket is non-blocking,
// so that a read or a write that would wait returns to libldap, which waits
// on in poll for what is left of the bound, and an answer that stops half-way
// (or comes a byte at a time) ends at the bound as a silent server does. The
// set-up and the reads block on the socket, under their deadlines.
#include "nwclient/ldap/libldap/ldap_session_posix.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "nwclient/client_status.h"
#include "nwclient/ldap/read_report.h"

struct timeval LdapSession::SearchLimit() const
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(operationLimit_).count();
    return {static_cast<time_t>(std::max<decltype(seconds)>(1, seconds)), 0};
}

void LdapSession::WaitWithoutBlocking(bool listing)
{
    Sockbuf* socketBuffer = nullptr;
    if (ldap_ != nullptr && ldap_get_option(ldap_, LDAP_OPT_SOCKBUF, &socketBuffer) == LDAP_OPT_SUCCESS
        && socketBuffer != nullptr)
        ber_sockbuf_ctrl(socketBuffer, LBER_SB_OPT_SET_NONBLOCK, listing ? socketBuffer : nullptr);
}

NWStatus LdapSession::RefusedAnswer(const std::string& dn) const
{
    if (framing_.LongestAnnounced() > kAnswerBound)
        return AnswerTooLarge(settings_.url, dn);
    return UnreadableAnswer(settings_.url, dn);
}

NWStatus LdapSession::NoMemoryForTheAnswer(const std::string& dn)
{
    connected_ = false;  // what the connection holds is not known
    ReportProblem(settings_.url, SearchOf(dn) + "not enough memory for the server's answer");
    return kClientNotEnoughMemory;
}
