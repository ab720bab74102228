// This system's LDAP library, whose result codes the shared LDAP code names:
// libldap on Linux, WLDAP32 on Windows. The codes that a server sends have
// the same values in both; the library's own (a server that cannot be
// reached, no memory) differ, so they are always taken by name.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <winldap.h>
// WLDAP32's name for insufficientAccessRights (50).
#define LDAP_INSUFFICIENT_ACCESS LDAP_INSUFFICIENT_RIGHTS
#else
#include <ldap.h>
#endif
