// The session over libldap: the bound of a wait for an answer, and the end
// of one whose answer libldap could not take.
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
