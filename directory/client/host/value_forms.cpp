/*
 * Computes how many bytes a stored value takes in the form of its syntax, and writes it in that
 * form. WriteValue checks no bounds, so its destination must hold at least what ValueSize gives
 * for the same syntax and value.
 */
#include "directory/client/host/value_forms.h"

#include <algorithm>
#include <cstring>
#include <limits>

std::uint32_t ValueSize(HostSyntax syntax, const StoredValue& value)
{
    switch (syntax) {
    case HostSyntax::CaseIgnoreString:
        // One byte more for the closing zero: a text of 5 bytes takes 6.
        return static_cast<std::uint32_t>(value.bytes.size() + 1);
    case HostSyntax::OctetString:
        return static_cast<std::uint32_t>(sizeof(CountedStringRecord) + value.bytes.size());
    case HostSyntax::Integer:
        return sizeof(std::int32_t);
    case HostSyntax::Stream:
        return sizeof(std::uint32_t);
    }
    return 0;
}

void WriteValue(HostSyntax syntax, const StoredValue& value, void* destination)
{
    auto* bytes = static_cast<unsigned char*>(destination);
    switch (syntax) {
    case HostSyntax::CaseIgnoreString:
        std::memcpy(bytes, value.bytes.data(), value.bytes.size());
        bytes[value.bytes.size()] = 0;
        return;
    case HostSyntax::OctetString: {
        // The bytes follow the record in the same block and the record points at them there, so it
        // holds only while the block stays in place.
        unsigned char* data = bytes + sizeof(CountedStringRecord);
        const CountedStringRecord record{static_cast<std::uint32_t>(value.bytes.size()), data};
        std::memcpy(bytes, &record, sizeof record);
        std::memcpy(data, value.bytes.data(), value.bytes.size());
        return;
    }
    case HostSyntax::Integer:
        std::memcpy(bytes, &value.number, sizeof value.number);
        return;
    case HostSyntax::Stream: {
        // A longer stream is given as the largest 32-bit length instead of wrapping round to a
        // small one.
        const auto length = static_cast<std::uint32_t>(
            std::min<std::size_t>(StreamContent(value).size(), std::numeric_limits<std::uint32_t>::max()));
        std::memcpy(bytes, &length, sizeof length);
        return;
    }
    }
}
