// The session over this system's LDAP library: libldap on Linux, WLDAP32 on
// Windows. Both give the module the same LdapSession.
#pragma once

#ifdef _WIN32
#include "nwclient/ldap/wldap32/ldap_session_win32.h"
#else
#include "nwclient/ldap/libldap/ldap_session_posix.h"
#endif
