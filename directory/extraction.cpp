#include "directory/extraction.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "directory/client_error.h"
#include "directory/value_block.h"

namespace {

constexpr unsigned kStreamStep = 4096;
constexpr std::size_t kReadBlockSize = kStreamStep + 1;

void PrintNotesUnreadable(const char* objectName)
{
    std::printf("\nError! %s- Cannot read the Administrator Notes.", objectName);
}

// The text of `bytes` up to the first zero byte, at most `length` bytes, as
// the slot's text. Returns 0, or 1 after the message when no memory can be had
// for the text.
int KeepText(const void* bytes, std::size_t length, const char* objectName, std::string& valueText)
{
    const char* text = static_cast<const char*>(bytes);
    try {
        valueText.assign(text, strnlen(text, length));
    } catch (const std::bad_alloc&) {
        PrintNotEnoughMemory(objectName);
        return 1;
    }
    return 0;
}

struct FetchedValue {
    HeldBlock block;  // empty after a failure
    std::size_t size = 0;
};

// One value in a block of the size the client's size query gives, whatever
// the value's syntax. The block is never smaller than a counted-string record,
// so that reading the record, or an integer, stays inside it whatever size the
// client gave. After a failure the message of the step that failed has been
// printed and the block is empty.
FetchedValue FetchValueBlock(const ClientOperations& client, const DirectoryContext& context,
                             const char* objectName, std::uint32_t syntaxId)
{
    std::uint32_t valueSize = 0;
    if (ComputeValueSize(client, context.contextHandle, context.resultBuffer, syntaxId, &valueSize, objectName)
        != 0)
        return {};
    FetchedValue value;
    value.size = std::max<std::size_t>(valueSize, sizeof(CountedStringRecord));
    value.block.reset(ObtainBlock(value.size));
    if (!value.block) {
        PrintNotEnoughMemory(objectName);
        return {};
    }
    if (FetchAttributeValue(client, context.contextHandle, context.resultBuffer, objectName, syntaxId,
                            value.block.get())
        != 0)
        return {};
    return value;
}

// Consumes a value that is not reported, so that the next name fetch finds the
// next attribute.
int StepOverValue(const ClientOperations& client, const DirectoryContext& context, const char* objectName,
                  std::uint32_t syntaxId)
{
    return FetchValueBlock(client, context, objectName, syntaxId).block ? 0 : 1;
}

int ExtractDirectString(const ClientOperations& client, const DirectoryContext& context, const char* objectName,
                        std::uint32_t syntaxId, std::string& valueText)
{
    const FetchedValue value = FetchValueBlock(client, context, objectName, syntaxId);
    if (!value.block)
        return 1;
    return KeepText(value.block.get(), value.size, objectName, valueText);
}

// How many of the bytes that the record names lie inside the block, from the
// record's pointer on: none when the pointer is null or points outside.
std::size_t BytesInBlock(const FetchedValue& value, const CountedStringRecord& record)
{
    const auto blockStart = reinterpret_cast<std::uintptr_t>(value.block.get());
    const auto dataStart = reinterpret_cast<std::uintptr_t>(record.data);
    if (record.data == nullptr || dataStart < blockStart || dataStart - blockStart > value.size)
        return 0;
    return std::min<std::size_t>(record.length, value.size - (dataStart - blockStart));
}

int ExtractCountedString(const ClientOperations& client, const DirectoryContext& context, const char* objectName,
                         std::uint32_t syntaxId, std::string& valueText)
{
    const FetchedValue value = FetchValueBlock(client, context, objectName, syntaxId);
    if (!value.block)
        return 1;
    CountedStringRecord record;
    std::memcpy(&record, value.block.get(), sizeof record);
    // The text is taken only from inside the block, whatever the record says.
    const std::size_t length = BytesInBlock(value, record);
    return KeepText(length == 0 ? "" : static_cast<const void*>(record.data), length, objectName, valueText);
}

int ExtractInteger(const ClientOperations& client, const DirectoryContext& context, const char* objectName,
                   std::uint32_t syntaxId, std::string& valueText)
{
    const FetchedValue value = FetchValueBlock(client, context, objectName, syntaxId);
    if (!value.block)
        return 1;
    std::int32_t integer = 0;
    std::memcpy(&integer, value.block.get(), sizeof integer);
    valueText = std::to_string(integer);
    return 0;
}

// Reads the stream in steps of 4096 bytes until a step delivers fewer.
// Returns 0, or 1 after its message.
int ReadNotes(const ClientOperations& client, int descriptor, const char* objectName, std::string& notes)
{
    const HeldBlock readBlock(ObtainBlock(kReadBlockSize));
    if (!readBlock) {
        PrintNotEnoughMemory(objectName);
        return 1;
    }
    char* const bytes = static_cast<char*>(readBlock.get());
    for (;;) {
        const int delivered = client.ReadDescriptor(descriptor, bytes, kStreamStep);
        if (delivered < 0 || delivered > static_cast<int>(kStreamStep)) {
            PrintNotesUnreadable(objectName);
            return 1;
        }
        try {
            notes.append(bytes, static_cast<std::size_t>(delivered));
        } catch (const std::bad_alloc&) {
            PrintNotEnoughMemory(objectName);
            return 1;
        }
        if (delivered < static_cast<int>(kStreamStep))
            return 0;
    }
}

int ExtractStreamText(const ClientOperations& client, const DirectoryContext& context, const char* objectName,
                      const char* attributeName, std::uint32_t syntaxId, std::string& valueText)
{
    // The attribute's own value only stands for the stream; it is not used.
    if (StepOverValue(client, context, objectName, syntaxId) != 0)
        return 1;

    NWStreamHandle handle = 0;
    const NWStatus status =
        client.OpenStream(context.contextHandle, objectName, attributeName, kStreamReadMode, &handle);
    if (status != 0) {
        std::printf("\nError! %s-  %X", objectName, static_cast<unsigned>(status));
        return 1;
    }
    const int descriptor = client.OpenDescriptor(handle);
    if (descriptor == -1) {
        PrintNotesUnreadable(objectName);
        client.CloseStreamHandle(handle);
        return 1;
    }
    std::string notes;
    const int result = ReadNotes(client, descriptor, objectName, notes);
    client.CloseDescriptor(descriptor);
    if (result != 0)
        return 1;
    notes.resize(strnlen(notes.data(), notes.size()));  // the text ends at a zero byte
    valueText = std::move(notes);
    return 0;
}

int ExtractValue(const ClientOperations& client, const DirectoryContext& context, const char* objectName,
                 const char* attributeName, const AttributeEntry& entry, std::uint32_t syntaxId,
                 std::string& valueText)
{
    switch (entry.valueKind) {
    case ValueKind::StreamText:
        return ExtractStreamText(client, context, objectName, attributeName, syntaxId, valueText);
    case ValueKind::DirectString:
        return ExtractDirectString(client, context, objectName, syntaxId, valueText);
    case ValueKind::CountedString:
        return ExtractCountedString(client, context, objectName, syntaxId, valueText);
    case ValueKind::IntegerValue:
        return ExtractInteger(client, context, objectName, syntaxId, valueText);
    }
    return 1;
}

}  // namespace

int FetchAttributeName(const ClientOperations& client, NWContextHandle contextHandle, NWBuffer resultBuffer,
                       const char* objectName, char* destination, std::uint32_t* valueCount,
                       std::uint32_t* syntaxId)
{
    char nameArea[kAttributeNameSize] = {};
    std::uint32_t fetchedSyntax = 0;
    const NWStatus status = client.NWDSGetAttrName(contextHandle, resultBuffer, nameArea, valueCount, &fetchedSyntax);
    if (status != 0) {
        PrintClientError(objectName, "NWDSGetAttrName", status);
        *syntaxId = 0;
        return 1;
    }
    const std::size_t length = strnlen(nameArea, kAttributeNameSize - 1);
    std::memcpy(destination, nameArea, length);
    destination[length] = '\0';
    *syntaxId = fetchedSyntax;
    return 0;
}

int ComputeValueSize(const ClientOperations& client, NWContextHandle contextHandle, NWBuffer resultBuffer,
                     std::uint32_t syntaxId, std::uint32_t* valueSize, const char* objectName)
{
    const NWStatus status = client.NWDSComputeAttrValSize(contextHandle, resultBuffer, syntaxId, valueSize);
    if (status != 0) {
        PrintClientError(objectName, "NWDSComputeAttrValSize", status);
        return 1;
    }
    return 0;
}

int FetchAttributeValue(const ClientOperations& client, NWContextHandle contextHandle, NWBuffer resultBuffer,
                        const char* objectName, std::uint32_t syntaxId, void* destination)
{
    const NWStatus status = client.NWDSGetAttrVal(contextHandle, resultBuffer, syntaxId, destination);
    if (status != 0) {
        PrintClientError(objectName, "NWDSGetAttrVal", status);
        return 1;
    }
    return 0;
}

int ExtractAttributeValues(const ClientOperations& client, const DirectoryContext& context,
                           const char* objectName, char* attributeName, std::uint32_t count,
                           AttributeSlots& slots)
{
    for (std::uint32_t attribute = 0; attribute < count; ++attribute) {
        std::uint32_t valueCount = 0;
        std::uint32_t syntaxId = 0;
        if (FetchAttributeName(client, context.contextHandle, context.resultBuffer, objectName, attributeName,
                               &valueCount, &syntaxId)
            != 0)
            return 1;

        // Only the first value of a requested attribute that has none yet is
        // reported; every other value is stepped over.
        std::uint32_t valuesLeft = valueCount;
        const std::optional<std::size_t> row = FindByMatchName(attributeName);
        if (row && slots[*row].hitCount == 1 && valuesLeft > 0) {
            AttributeSlot& slot = slots[*row];
            if (ExtractValue(client, context, objectName, attributeName, AttributeCatalogue[*row], syntaxId,
                             slot.valueText)
                != 0)
                return 1;
            slot.hitCount += 1;
            --valuesLeft;
        }
        for (; valuesLeft > 0; --valuesLeft) {
            if (StepOverValue(client, context, objectName, syntaxId) != 0)
                return 1;
        }
    }
    return 0;
}
