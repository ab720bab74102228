#include "nwclient/state/result_measure.h"

#include <cstring>


namespace {

constexpr std::uint64_t kCountMeasure = 4;
constexpr std::uint64_t kAttributeMeasure = 12;  // syntax identifier, name length, value count
constexpr std::uint64_t kValueMeasure = 4;       // value length

std::uint64_t NameMeasure(std::size_t attribute)
{
    return kAttributeMeasure + std::strlen(kSchema[attribute].name) + 1;
}

std::uint64_t OneValueMeasure(const TreeObject& object, std::size_t attribute, std::size_t value)
{
    const StoredValue& stored = object.attributes[attribute][value];
    switch (kSchema[attribute].syntax) {
    case Syntax::CaseIgnoreString:
        return kValueMeasure + ValueBytes(stored).size() + 1;
    case Syntax::OctetString:
        return kValueMeasure + ValueBytes(stored).size();
    case Syntax::Integer:
    case Syntax::Stream:
        break;
    }
    return kValueMeasure + 4;
}

}  // namespace

bool FillResult(const TreeObject& object, std::vector<ResultEntry>& pending, std::uint32_t capacity,
                std::vector<ResultEntry>& chunk)
{
    chunk.clear();
    // Summed in 64 bits, so that large values cannot wrap around below the 32-bit capacity.
    std::uint64_t used = kCountMeasure;
    std::size_t whole = 0;  // entries of `pending` moved whole
    for (; whole < pending.size(); ++whole) {
        ResultEntry& entry = pending[whole];
        std::uint64_t measure = used + NameMeasure(entry.attribute);
        std::size_t fitting = 0;
        // With capacity 60, App:Caption brings the measure to 4 + 24 = 28; values of 4, 6 and 10
        // letters add 9, 11 and 15. The first two reach 48, the third would reach 63, so two go
        // into the chunk and the entry keeps one, from firstValue + 2.
        while (fitting < entry.valueCount
               && measure + OneValueMeasure(object, entry.attribute, entry.firstValue + fitting) <= capacity) {
            measure += OneValueMeasure(object, entry.attribute, entry.firstValue + fitting);
            ++fitting;
        }
        if (fitting == entry.valueCount) {
            chunk.push_back(entry);
            used = measure;
            continue;
        }
        if (fitting > 0) {
            chunk.push_back({entry.attribute, entry.firstValue, fitting});
            entry.firstValue += fitting;
            entry.valueCount -= fitting;
        }
        break;
    }
    if (chunk.empty() && !pending.empty())
        return false;
    // Erased only after the loop, so that `whole` stays a valid index during it; a split entry is
    // not counted and remains at the front.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(whole));
    return true;
}

std::uint32_t RequestNameMeasure(const char* name)
{
    const std::size_t length = std::strlen(name);
    return length > 0xFFFF ? 0xFFFFFFFF : static_cast<std::uint32_t>(4 + length + 1);
}
