// LDAP URLs read by libldap.
#include <ldap.h>

#include <memory>

#include "nwclient/ldap/settings/ldap_url.h"

namespace {

// Lets unique_ptr release the description through libldap's own call.
struct UrlDescriptionFree {
    void operator()(LDAPURLDesc* description) const { ldap_free_urldesc(description); }
};

}  // namespace

std::optional<LdapUrl> ReadLdapUrl(const char* url)
{
    LDAPURLDesc* parsed = nullptr;
    const bool read = ldap_url_parse(url, &parsed) == LDAP_URL_SUCCESS;
    // Owned before the result is looked at, so both ways out free it; a null pointer is not freed.
    const std::unique_ptr<LDAPURLDesc, UrlDescriptionFree> description(parsed);
    if (!read)
        return std::nullopt;
    // A null host or DN becomes empty text, since a std::string cannot be built from null. The
    // strings are copied before the description is freed.
    return LdapUrl{description->lud_scheme, description->lud_host != nullptr ? description->lud_host : "",
                   description->lud_dn != nullptr ? description->lud_dn : ""};
}
