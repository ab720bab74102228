// The NDS statuses that nwclient answers for LDAP results.
#pragma once

#include "directory/client/client_operations.h"

// The status for an LDAP result code of libldap (0 gives 0).
NWStatus StatusOfLdapResult(int result);
