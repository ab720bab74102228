#include "directory/client/host/ldap/ldap_status.h"

#include <ldap.h>

#include "directory/client/host/host_status.h"

NWStatus StatusOfLdapResult(int result)
{
    switch (result) {
    case LDAP_SUCCESS:
        return kHostSuccess;
    case LDAP_NO_SUCH_OBJECT:
        return kHostNoSuchEntry;
    case LDAP_INVALID_DN_SYNTAX:
        return kHostIllegalName;
    case LDAP_INVALID_CREDENTIALS:
    case LDAP_INAPPROPRIATE_AUTH:
        return kHostFailedAuthentication;
    case LDAP_INSUFFICIENT_ACCESS:
        return kHostNoAccess;
    case LDAP_SERVER_DOWN:
    case LDAP_CONNECT_ERROR:
    case LDAP_TIMEOUT:
    case LDAP_TIMELIMIT_EXCEEDED:
    case LDAP_UNAVAILABLE:
    case LDAP_BUSY:
        return kHostTransportFailure;
    case LDAP_REFERRAL:
        return kHostReferral;
    case LDAP_NO_MEMORY:
        return kHostNotEnoughMemory;
    default:
        return kHostRemoteFailure;
    }
}
