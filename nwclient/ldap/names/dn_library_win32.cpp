// WLDAP32 reads no DN into its parts: the shared reading stands in.
#include "nwclient/ldap/names/distinguished_name.h"

std::optional<DistinguishedName> ReadDn(std::string_view text)
{
    return ReadDnText(text);
}
