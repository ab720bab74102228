// The names by which the LDAP server holds the schema's attributes.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The LDAP name of the schema attribute with that index, by eDirectory's rule
// for attributes without a listed mapping: the NDS name without its colon and
// spaces, the first letter in lower case ("App:Icon Order" is appIconOrder).
std::string LdapAttributeName(std::size_t attribute);

// The LDAP names of the attributes with those indices, in their order.
std::vector<std::string> LdapAttributeNames(std::span<const std::size_t> attributes);

// The attribute's name as the server gave it, without ";binary", which
// leaves the values' meaning as it is; nothing when the name holds any other
// option (a language tag, ";lang-de"), whose values are not the attribute's
// own.
std::optional<std::string_view> PlainAttributeName(std::string_view name);
