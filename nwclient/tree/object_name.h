// Distinguished names as the directory compares them: a leading dot or none,
// typed (.CN=App1.OU=Apps.O=Acme) or typeless (.App1.Apps.Acme), letter case
// ignored, read by NetWare's naming rules (nds_name_parts.h), escapes
// included: .CN=Ver\.2.OU=Apps.O=Acme is the object Ver.2 in Apps.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ObjectName {
    // The values of the parts in lower case, escaped as a name writes them,
    // joined by dots.
    std::string typelessKey;
    std::vector<std::string> values;  // each part's value in lower case, unescaped
    std::vector<std::string> types;   // each part's type in lower case ("cn"), empty when not given
};

// The name's parts, or nothing when the name cannot be read (ReadNdsName).
std::optional<ObjectName> ParseObjectName(std::string_view name);

// Same parts; where both names give a part's type, the types agree as well.
bool SameObject(const ObjectName& left, const ObjectName& right);

// How many parts the name has below the container when the container is one
// of its ancestors: the name's last parts are the container's parts, their
// types agreeing as SameObject compares them. 0 when it is not.
std::size_t PartsBelow(const ObjectName& name, const ObjectName& container);

// The name as the directory lists it: complete, with a leading dot, every
// part typed in upper case, by the type it gives or else NetWare's default
// (the leftmost part CN, the rightmost O, those between OU), each value as
// written but for its escapes, which are those that a name needs:
// ".CN=WordPro.OU=Apps.O=Acme" for "WordPro.Apps.o=Acme". Nothing when the
// name cannot be parsed.
std::optional<std::string> ListedName(std::string_view name);
