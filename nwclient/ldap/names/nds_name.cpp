/*
 * Turns NDS names into DNs and back. ReadNdsName splits a name, then NameToDn types and escapes
 * each part and, for a relative name, appends the context; the two public conversions differ only
 * in how an untyped leftmost part is typed. DnToNdsName goes the other way and gives up at the
 * first RDN that it cannot write as one part.
 */
#include "nwclient/ldap/names/nds_name.h"

#include <vector>

#include "nwclient/control_characters.h"
#include "nwclient/ldap/shown_text.h"
#include "nwclient/nds_name_parts.h"
#include "nwclient/schema.h"

std::string EscapeDnValue(std::string_view value)
{
    std::string escaped;
    for (std::size_t at = 0; at < value.size(); ++at) {
        const char c = value[at];
        const bool special = c == '"' || c == '+' || c == ',' || c == ';' || c == '<' || c == '>' || c == '\\'
                             || c == '=' || (at == 0 && (c == ' ' || c == '#'))
                             || (at + 1 == value.size() && c == ' ');
        // Compared as unsigned char, since a byte from 0x80 up may be negative as a char and would
        // then pass for a control character.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            AppendHexEscape(escaped, static_cast<unsigned char>(c));  // a zero byte too
        } else if (special) {
            escaped += '\\';
            escaped += c;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

namespace {

// The DN of an object's name, or of a container's, whose leftmost part is
// typed as the parts above an object are.
std::optional<std::string> NameToDn(std::string_view name, std::string_view context, bool leftmostIsObject)
{
    std::optional<NdsNameParts> read = ReadNdsName(name);
    if (!read)
        return std::nullopt;
    const bool complete = read->complete || context.empty();
    const std::vector<NdsNamePart>& parts = read->parts;

    std::string dn;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        std::string type = LowerCase(parts[index].type);
        // A given type wins. `WordPro.Apps` under the context `o=Acme` gives
        // `cn=WordPro,ou=Apps,o=Acme`: its last part is not typed O, as the context goes on above
        // it.
        if (type.empty())
            type = index == 0 && leftmostIsObject ? "cn" : (complete && index + 1 == parts.size()) ? "o" : "ou";
        if (!dn.empty())
            dn += ',';
        dn += type + '=' + EscapeDnValue(parts[index].value);
    }
    if (!complete) {
        dn += ',';
        // Already a DN, so it goes in unescaped.
        dn += context;
    }
    return dn;
}

}  // namespace

std::optional<std::string> NdsNameToDn(std::string_view name, std::string_view context)
{
    return NameToDn(name, context, true);
}

std::optional<std::string> ContainerNameToDn(std::string_view name, std::string_view context)
{
    return NameToDn(name, context, false);
}

bool DnToNdsName(const DistinguishedName& dn, std::string& name)
{
    name.clear();
    for (const Rdn& rdn : dn) {
        // The size is tested first, as front() needs a value to be there.
        if (rdn.size() != 1 || !IsNdsAttributeName(rdn.front().type) || rdn.front().hex
            || rdn.front().value.empty() || HoldsControlCharacter(rdn.front().value)) {
            name.clear();
            return false;
        }
        const DnValue& part = rdn.front();
        name += '.';
        name += UpperCase(part.type);
        name += '=';
        AppendEscapedNdsValue(name, part.value);
    }
    // Still empty only for a DN without RDNs, the root.
    return !name.empty();
}

std::optional<std::string> DnToNdsName(const DistinguishedName& dn)
{
    std::string name;
    if (!DnToNdsName(dn, name))
        return std::nullopt;
    return name;
}
