/*
 * Turns schema names into LDAP names by dropping colons and spaces, and reduces a server's name to
 * the part before its options.
 */
#include "nwclient/ldap/attribute_names.h"

#include "nwclient/schema.h"

std::string LdapAttributeName(std::size_t attribute)
{
    std::string name;
    for (const char* c = kSchema[attribute].name; *c != '\0'; ++c) {
        if (*c != ':' && *c != ' ')
            name += *c;
    }
    if (!name.empty() && name.front() >= 'A' && name.front() <= 'Z')
        name.front() = static_cast<char>(name.front() - 'A' + 'a');
    return name;
}

std::vector<std::string> LdapAttributeNames(std::span<const std::size_t> attributes)
{
    std::vector<std::string> names;
    for (const std::size_t attribute : attributes)
        names.push_back(LdapAttributeName(attribute));
    return names;
}

std::optional<std::string_view> PlainAttributeName(std::string_view name)
{
    const std::size_t optionsStart = name.find(';');
    for (std::size_t at = optionsStart; at != std::string_view::npos;) {
        // For the last option `next` is npos; the oversized count is cut to the end of the name,
        // and the loop then stops.
        const std::size_t next = name.find(';', at + 1);
        if (!EqualIgnoringCase(name.substr(at + 1, next - at - 1), "binary"))
            return std::nullopt;
        at = next;
    }
    // Without options this is the whole name; either way it views the caller's bytes.
    return name.substr(0, optionsStart);
}
