// An LDAP URL read into the parts that a tree URL gives.
#pragma once

#include <optional>
#include <string>

struct LdapUrl {
    std::string scheme;  // in lower case
    std::string host;  // without the port; empty when the URL names no server
    std::string dn;    // with the URL's %-escapes replaced
    bool operator==(const LdapUrl&) const = default;
};

// The URL read by this system's LDAP library (libldap on Linux); nothing
// when it is not an LDAP URL.
std::optional<LdapUrl> ReadLdapUrl(const char* url);

// The URL read as RFC 4516 writes it, scheme://host[:port]/dn, up to any
// '?': the reading of systems whose LDAP library reads no URL (WLDAP32).
std::optional<LdapUrl> ReadLdapUrlText(const char* url);
