// NDS names as LDAP distinguished names.
//
// The names are read by NetWare's naming rules (nds_name_parts.h). A part
// that does not give its type takes NetWare's default typing: the leftmost
// part is CN, the rightmost part of a complete name is O, the parts between
// are OU.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nwclient/ldap/names/distinguished_name.h"

// The DN of the name: `cn=WordPro,ou=Apps,o=Acme` for `.CN=WordPro.OU=Apps.O=Acme`. A
// relative name is put under `context`, an LDAP DN (empty for the root, where
// the name counts as complete). Every value is escaped for the DN (RFC 4514).
// Nothing when the name cannot be read (ReadNdsName).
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
// that holds a control character (control_characters.h; a zero byte too),
// which no line could show as it stands.
std::optional<std::string> DnToNdsName(const DistinguishedName& dn);
// The same written into `name`, whose room is kept from one call to the
// next; false, and `name` empty, where there is none.
bool DnToNdsName(const DistinguishedName& dn, std::string& name);
