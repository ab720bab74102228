/*
 * Folds LDAP result codes into the smaller set of client statuses; several codes share one, so the
 * exact cause is lost here.
 */
#include "nwclient/ldap/ldap_status.h"

#include "nwclient/ldap/ldap_library.h"

#include "nwclient/client_status.h"

NWStatus StatusOfLdapResult(int result)
{
    switch (result) {
    case LDAP_SUCCESS:
        return kClientSuccess;
    case LDAP_NO_SUCH_OBJECT:
        return kClientNoSuchEntry;
    case LDAP_INVALID_DN_SYNTAX:
        return kClientIllegalName;
    case LDAP_INVALID_CREDENTIALS:
    case LDAP_INAPPROPRIATE_AUTH:
        return kClientFailedAuthentication;
    case LDAP_INSUFFICIENT_ACCESS:
        return kClientNoAccess;
    // A server that answers but is busy counts the same as one that cannot be reached.
    case LDAP_SERVER_DOWN:
    case LDAP_CONNECT_ERROR:
    case LDAP_TIMEOUT:
    case LDAP_TIMELIMIT_EXCEEDED:
    case LDAP_UNAVAILABLE:
    case LDAP_BUSY:
        return kClientTransportFailure;
    case LDAP_REFERRAL:
        return kClientReferral;
    case LDAP_NO_MEMORY:
        return kClientNotEnoughMemory;
    // Codes without a case, even ones raised locally, end here.
    default:
        return kClientRemoteFailure;
    }
}
