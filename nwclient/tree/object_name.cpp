#include "nwclient/tree/object_name.h"

#include <algorithm>
#include <cstddef>

#include "nwclient/schema.h"

namespace {

// One part of a name as written: its type (empty when not given) and value.
struct WrittenPart {
    std::string_view type;
    std::string_view value;
};

// Gives each part, leftmost first, to `take`; false when the name is empty
// or has an empty part.
template <typename Take>
bool ForEachPart(std::string_view name, Take take)
{
    if (name.starts_with('.'))
        name.remove_prefix(1);
    if (name.empty())
        return false;
    for (;;) {
        const std::size_t dot = name.find('.');
        WrittenPart part{{}, name.substr(0, dot)};
        if (const std::size_t equals = part.value.find('='); equals != std::string_view::npos) {
            part.type = part.value.substr(0, equals);
            part.value.remove_prefix(equals + 1);
            if (part.type.empty())
                return false;
        }
        if (part.value.empty())
            return false;
        take(part);
        if (dot == std::string_view::npos)
            return true;
        name.remove_prefix(dot + 1);
    }
}

bool SameTypes(const std::string& left, const std::string& right)
{
    return left.empty() || right.empty() || left == right;
}

}  // namespace

std::optional<ObjectName> ParseObjectName(std::string_view name)
{
    ObjectName parsed;
    const bool readable = ForEachPart(name, [&parsed](const WrittenPart& part) {
        if (!parsed.typelessKey.empty())
            parsed.typelessKey += '.';
        parsed.typelessKey += LowerCase(part.value);
        parsed.types.push_back(LowerCase(part.type));
    });
    if (!readable)
        return std::nullopt;
    return parsed;
}

bool SameObject(const ObjectName& left, const ObjectName& right)
{
    if (left.typelessKey != right.typelessKey || left.types.size() != right.types.size())
        return false;
    for (std::size_t part = 0; part < left.types.size(); ++part) {
        if (!SameTypes(left.types[part], right.types[part]))
            return false;
    }
    return true;
}

std::size_t PartsBelow(const ObjectName& name, const ObjectName& container)
{
    // No value holds a dot: the key's dots part its values, so a key that ends
    // in a dot and the container's key has more parts than the container.
    if (!name.typelessKey.ends_with('.' + container.typelessKey))
        return 0;
    const std::size_t below = name.types.size() - container.types.size();
    const auto firstBelow = name.types.begin() + static_cast<std::ptrdiff_t>(below);
    const bool typesAgree = std::equal(container.types.begin(), container.types.end(), firstBelow, SameTypes);
    return typesAgree ? below : 0;
}

std::optional<std::string> ListedName(std::string_view name)
{
    std::vector<WrittenPart> parts;
    if (!ForEachPart(name, [&parts](const WrittenPart& part) { parts.push_back(part); }))
        return std::nullopt;
    std::string listed;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        const char* implied = index == 0 ? "CN" : index + 1 == parts.size() ? "O" : "OU";
        listed += '.';
        listed += parts[index].type.empty() ? std::string(implied) : UpperCase(parts[index].type);
        listed += '=';
        listed += parts[index].value;
    }
    return listed;
}
