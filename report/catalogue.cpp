/*
 * Both lookups walk AttributeCatalogue from its first row and return the index of the first match,
 * which also picks the attribute's slot in AttributeSlots, or nullopt without a match.
 */
#include "report/catalogue.h"

std::optional<std::size_t> FindBySwitch(std::string_view argument)
{
    for (std::size_t row = 0; row < AttributeCatalogue.size(); ++row) {
        const AttributeEntry& entry = AttributeCatalogue[row];
        if (argument == entry.upperSwitch || argument == entry.lowerSwitch)
            return row;
    }
    return std::nullopt;
}

std::optional<std::size_t> FindByMatchName(std::string_view name)
{
    for (std::size_t row = 0; row < AttributeCatalogue.size(); ++row) {
        if (name == AttributeCatalogue[row].matchName)
            return row;
    }
    return std::nullopt;
}
