#include "nwclient/tree/object_name.h"

#include "nwclient/schema.h"

std::optional<ObjectName> ParseObjectName(std::string_view name)
{
    if (name.starts_with('.'))
        name.remove_prefix(1);
    if (name.empty())
        return std::nullopt;

    ObjectName parsed;
    for (;;) {
        const std::size_t dot = name.find('.');
        std::string_view part = name.substr(0, dot);
        std::string_view type;
        if (const std::size_t equals = part.find('='); equals != std::string_view::npos) {
            type = part.substr(0, equals);
            part.remove_prefix(equals + 1);
            if (type.empty())
                return std::nullopt;
        }
        if (part.empty())
            return std::nullopt;
        if (!parsed.typelessKey.empty())
            parsed.typelessKey += '.';
        parsed.typelessKey += LowerCase(part);
        parsed.types.push_back(LowerCase(type));
        if (dot == std::string_view::npos)
            return parsed;
        name.remove_prefix(dot + 1);
    }
}

bool SameObject(const ObjectName& left, const ObjectName& right)
{
    if (left.typelessKey != right.typelessKey || left.types.size() != right.types.size())
        return false;
    for (std::size_t part = 0; part < left.types.size(); ++part) {
        if (!left.types[part].empty() && !right.types[part].empty() && left.types[part] != right.types[part])
            return false;
    }
    return true;
}
