// The NDS statuses that nwclient answers for LDAP results.
#pragma once

#include "directory/client/client_operations.h"

// The status for a result code of this system's LDAP library (0 gives 0).
NWStatus StatusOfLdapResult(int result);
