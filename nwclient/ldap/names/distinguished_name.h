// Distinguished names read into their parts, the one form in which both
// LDAP libraries' readings are compared.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One attribute value of an RDN: its type as written, its value with the
// escapes replaced by what they stand for (the bytes of a #hex value).
struct DnValue {
    std::string type;
    std::string value;
    bool hex = false;  // the value was written in the #hex form
    bool operator==(const DnValue&) const = default;
};
using Rdn = std::vector<DnValue>;
using DistinguishedName = std::vector<Rdn>;  // the entry's own RDN first; none for the root

// The DN read by this system's LDAP library (libldap on Linux); nothing when
// the text is not a DN. Throws std::bad_alloc when there is no memory to
// read it.
std::optional<DistinguishedName> ReadDn(std::string_view text);

// The DN read as RFC 4514 writes it, with the leniencies of libldap (spaces
// around the separators and the '='): the reading of systems whose LDAP
// library reads no DN into its parts (WLDAP32).
std::optional<DistinguishedName> ReadDnText(std::string_view text);

// The DN read into `dn`, whose room is kept from one call to the next (a
// listing reads one entry's DN after another into the same): one in the
// plain form that most entries have, RDNs of one attribute value each whose
// type is a descriptor and whose value is printable ASCII without escapes,
// spaces at either end or any of "#+,;<=>\, is split where it stands, with
// no allocation once the room is there; any other is read by ReadDn. False
// when the text is not a DN. Throws std::bad_alloc as ReadDn does.
bool ReadDnInto(std::string_view text, DistinguishedName& dn);

// True when the text is a DN.
inline bool IsDn(std::string_view text)
{
    return ReadDn(text).has_value();
}
