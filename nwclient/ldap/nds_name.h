// NDS names as LDAP distinguished names.
//
// An NDS name is a list of parts separated by dots, the object's own part
// first: `.CN=WordPro.OU=Apps.O=Acme`. A leading dot makes it a complete name,
// from the root; without one it is relative to a context. A part may give its
// type (`CN=WordPro`); one that does not takes NetWare's default typing: the
// leftmost part is CN, the rightmost part of a complete name is O, the parts
// between are OU. A backslash makes the next `.`, `=`, `+`, `,` or `\` part of
// a value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nwclient/ldap/distinguished_name.h"

// The DN of the name: `cn=WordPro,ou=Apps,o=Acme` for the example above. A
// relative name is put under `context`, an LDAP DN (empty for the root, where
// the name counts as complete). Every value is escaped for the DN (RFC 4514).
// Nothing when the name cannot be read: empty, an empty part (two dots, a
// trailing dot), a type that is not an attribute name, a backslash before any
// other character or at the end, or a `=`, `+` or `,` that is not escaped.
std::optional<std::string> NdsNameToDn(std::string_view name, std::string_view context);

// The DN of a container's name, read as NdsNameToDn reads an object's, but
// for the typing of its parts: they are typed as they would be in the name
// of an object in the container, so that the leftmost part is an OU (or the
// O of a complete name of one part), never a CN: `.Apps.Acme` gives
// `ou=Apps,o=Acme`.
std::optional<std::string> ContainerNameToDn(std::string_view name, std::string_view context);

// The value escaped for one attribute value of a DN (RFC 4514, section 2.4).
std::string EscapeDnValue(std::string_view value);

// The complete NDS name of a DN, a part for each RDN, its type in upper case
// and its value with the NDS escapes: `.CN=Word\.Pro.OU=Apps.O=Acme` for
// `cn=Word.Pro,ou=Apps,o=Acme`. Nothing for a DN that no NDS name is read
// back to: the root, an RDN of several values, a type that is not an
// attribute name (an OID), a value in the #hex form, an empty value or one
// that holds a zero byte.
std::optional<std::string> DnToNdsName(const DistinguishedName& dn);
