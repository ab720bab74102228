// The LDAP source on Windows: the client library carries the session over
// WLDAP32 itself, which loads WLDAP32 only when it first connects.
#include "nwclient/ldap/ldap_module.h"
#include "nwclient/ldap/ldap_object_source.h"

std::unique_ptr<ObjectSource> OpenLdapSource(const char* url)
{
    return MakeLdapSource(kavorine_ldap_module, url);
}
