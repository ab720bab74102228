#include "nwclient/netwin32/value_forms.h"

#include <algorithm>
#include <cstring>
#include <limits>

std::uint32_t ValueSize(Syntax syntax, const StoredValue& value)
{
    switch (syntax) {
    case Syntax::CaseIgnoreString:
        return static_cast<std::uint32_t>(ValueBytes(value).size() + 1);
    case Syntax::OctetString:
        return static_cast<std::uint32_t>(sizeof(CountedStringRecord) + ValueBytes(value).size());
    case Syntax::Integer:
        return sizeof(std::int32_t);
    case Syntax::Stream:
        return sizeof(std::uint32_t);
    }
    return 0;
}

namespace {

// Copies what of `bytes` fits into the room left, and moves on past it.
void Put(unsigned char*& destination, std::size_t& room, const void* bytes, std::size_t size)
{
    const std::size_t fitting = std::min(size, room);
    std::memcpy(destination, bytes, fitting);
    destination += fitting;
    room -= fitting;
}

}  // namespace

void WriteValue(Syntax syntax, const StoredValue& value, void* destination, std::size_t room)
{
    auto* bytes = static_cast<unsigned char*>(destination);
    const std::string_view given = ValueBytes(value);
    switch (syntax) {
    case Syntax::CaseIgnoreString: {
        const unsigned char zero = 0;
        Put(bytes, room, given.data(), given.size());
        Put(bytes, room, &zero, sizeof zero);
        return;
    }
    case Syntax::OctetString: {
        const CountedStringRecord record{static_cast<std::uint32_t>(given.size()),
                                         bytes + sizeof(CountedStringRecord)};
        Put(bytes, room, &record, sizeof record);
        Put(bytes, room, given.data(), given.size());
        return;
    }
    case Syntax::Integer:
        Put(bytes, room, &value.number, sizeof value.number);
        return;
    case Syntax::Stream: {
        const auto length = static_cast<std::uint32_t>(
            std::min<std::size_t>(given.size(), std::numeric_limits<std::uint32_t>::max()));
        Put(bytes, room, &length, sizeof length);
        return;
    }
    }
}
