// Systems without the LDAP module: every tree is a JSON tree.
#include <cstdio>

#include "nwclient/object_source.h"

std::unique_ptr<ObjectSource> OpenLdapSource(const char* url)
{
    std::fprintf(stderr, "NetWare host client: tree %s: LDAP servers are not served on this system\n", url);
    return nullptr;
}
