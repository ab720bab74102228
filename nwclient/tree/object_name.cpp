/*
 * Written names become lower-case parts for comparison, or the typed form that a listing shows;
 * both ways start from ReadNdsName, so they accept the same names. The key leaves types out, which
 * lets typed and typeless spellings meet at one key. SameObject and PartsBelow then compare the
 * types as well.
 */
#include "nwclient/tree/object_name.h"

#include <algorithm>
#include <cstddef>

#include "nwclient/nds_name_parts.h"
#include "nwclient/schema.h"

namespace {

// Not transitive: an empty type agrees with "cn" and with "ou", which do not agree with each
// other.
bool SameTypes(const std::string& left, const std::string& right)
{
    return left.empty() || right.empty() || left == right;
}

}  // namespace

std::optional<ObjectName> ParseObjectName(std::string_view name)
{
    const std::optional<NdsNameParts> read = ReadNdsName(name);
    if (!read)
        return std::nullopt;
    ObjectName parsed;
    for (const NdsNamePart& part : read->parts) {
        std::string value = LowerCase(part.value);
        if (!parsed.typelessKey.empty())
            parsed.typelessKey += '.';
        // Escaped again, so that a dot inside a value cannot pass for the dot between two parts.
        parsed.typelessKey += EscapedNdsValue(value);
        parsed.values.push_back(std::move(value));
        parsed.types.push_back(LowerCase(part.type));
    }
    return parsed;
}

bool SameObject(const ObjectName& left, const ObjectName& right)
{
    if (left.values != right.values)
        return false;
    // ParseObjectName adds one type for each value, so equal values mean that both type lists have
    // the same length.
    for (std::size_t part = 0; part < left.types.size(); ++part) {
        if (!SameTypes(left.types[part], right.types[part]))
            return false;
    }
    return true;
}

std::size_t PartsBelow(const ObjectName& name, const ObjectName& container)
{
    if (name.values.size() <= container.values.size())
        return 0;
    // For WordPro.Apps.Acme and the container Apps.Acme this is 3 - 2 = 1, and the comparison
    // starts at the name's second part.
    const std::size_t below = name.values.size() - container.values.size();
    const auto offset = static_cast<std::ptrdiff_t>(below);
    const bool valuesAgree = std::equal(container.values.begin(), container.values.end(), name.values.begin() + offset);
    const bool typesAgree =
        std::equal(container.types.begin(), container.types.end(), name.types.begin() + offset, SameTypes);
    return valuesAgree && typesAgree ? below : 0;
}

std::optional<std::string> ListedName(std::string_view name)
{
    const std::optional<NdsNameParts> read = ReadNdsName(name);
    if (!read)
        return std::nullopt;
    const std::vector<NdsNamePart>& parts = read->parts;
    std::string listed;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        // The first part is tested before the last, so a name of a single part gets CN, not O.
        const char* implied = index == 0 ? "CN" : index + 1 == parts.size() ? "O" : "OU";
        listed += '.';
        listed += parts[index].type.empty() ? std::string(implied) : UpperCase(parts[index].type);
        listed += '=';
        listed += EscapedNdsValue(parts[index].value);
    }
    return listed;
}
