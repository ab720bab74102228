// WLDAP32 reads no URL: the shared reading stands in.
#include "nwclient/ldap/settings/ldap_url.h"

std::optional<LdapUrl> ReadLdapUrl(const char* url)
{
    return ReadLdapUrlText(url);
}
