#include "nwclient/schema.h"

#include <algorithm>

bool EqualIgnoringCase(std::string_view left, std::string_view right)
{
    // Lengths count as well: "app:path" equals "App:Path", but "App:Pat" does not.
    return std::ranges::equal(left, right, [](char a, char b) { return FoldCase(a) == FoldCase(b); });
}

std::string LowerCase(std::string_view text)
{
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), FoldCase);
    return lower;
}

std::string UpperCase(std::string_view text)
{
    std::string upper(text);
    std::ranges::transform(upper, upper.begin(), [](char letter) {
        return (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
    });
    return upper;
}

std::optional<std::size_t> FindSchemaAttribute(std::string_view name)
{
    for (std::size_t index = 0; index < kSchema.size(); ++index) {
        if (EqualIgnoringCase(name, kSchema[index].name))
            return index;
    }
    // No index doubles as "not found", since 0 is a valid one.
    return std::nullopt;
}
