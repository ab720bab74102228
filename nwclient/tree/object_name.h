// Distinguished names as the directory compares them: a leading dot or none,
// typed (.CN=App1.OU=Apps.O=Acme) or typeless (.App1.Apps.Acme), letter case
// ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ObjectName {
    std::string typelessKey;         // the names of the parts in lower case, joined by dots
    std::vector<std::string> types;  // each part's type in lower case ("cn"), empty when not given
};

// The name's parts, or nothing when the name is empty or has an empty part.
std::optional<ObjectName> ParseObjectName(std::string_view name);

// Same parts; where both names give a part's type, the types agree as well.
bool SameObject(const ObjectName& left, const ObjectName& right);
