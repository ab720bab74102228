#include "directory/client/fake_client.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

FakeClient* fake = nullptr;

constexpr NWStatus kFakeOutOfOrder = -999;  // a call the read result cannot answer
constexpr std::uint32_t kStreamValue = 0x0BADF00D;

// The comma goes in only once there is text before it, so the parts 1, 3 and 2 give "1,3,2".
std::string Joined(std::initializer_list<std::string> parts)
{
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty())
            text += ',';
        text += part;
    }
    return text;
}

// Records the call and gives the status it is scripted to fail with, or 0.
NWStatus Record(const char* operation, std::initializer_list<std::string> arguments = {})
{
    // The call is logged before the failure lookup, so a call that is scripted to fail still
    // appears in the log.
    fake->calls.push_back(std::string(operation) + "(" + Joined(arguments) + ")");
    // Counting starts at 1 and is kept per operation. With failures["NWDSRead"][2] set to -625,
    // the first read gets 0 here, the second -625 and the third 0 again.
    const int callNumber = ++fake->callCounts[operation];
    const auto scripted = fake->failures.find(operation);
    if (scripted == fake->failures.end())
        return 0;
    const auto status = scripted->second.find(callNumber);
    return status == scripted->second.end() ? 0 : status->second;
}

std::string Text(std::uint32_t value)
{
    return std::to_string(value);
}

// readsDone is a count, so the current result stands one below it. At least one read must have
// been done, or the index wraps round.
const std::vector<FakeAttribute>& CurrentResult()
{
    return fake->results[static_cast<std::size_t>(fake->readsDone - 1)];
}

// The attribute whose name was fetched last, or nullptr.
const FakeAttribute* CurrentAttribute()
{
    // attributeIndex already points past the attribute fetched last: after two names it is 2, and
    // the attribute is element 1. Zero means that no name has been fetched from this result.
    if (fake->readsDone == 0 || fake->attributeIndex == 0 || fake->attributeIndex > CurrentResult().size())
        return nullptr;
    return &CurrentResult()[fake->attributeIndex - 1];
}

// Looks at the next value without using it up, so that asking for the size and then for the value
// concerns the same one. Returns nullptr when the syntax differs from the attribute's or its
// values are used up, which the callers turn into kFakeOutOfOrder.
const std::string* NextValue(std::uint32_t syntaxId)
{
    const FakeAttribute* attribute = CurrentAttribute();
    if (attribute == nullptr || attribute->syntaxId != syntaxId || fake->valueIndex >= attribute->values.size())
        return nullptr;
    return &attribute->values[fake->valueIndex];
}

// Must agree with what WriteValue writes, since a caller may allocate exactly this much. The
// string "abc" takes 4 bytes with its zero; as a counted string it takes the record plus 3.
std::uint32_t SizeOf(std::uint32_t syntaxId, const std::string& value)
{
    switch (syntaxId) {
    case kFakeString:
        return static_cast<std::uint32_t>(value.size() + 1);
    case kFakeCounted:
        return static_cast<std::uint32_t>(sizeof(CountedStringRecord) + value.size());
    case kFakeInteger:
        return sizeof(std::int32_t);
    default:
        return sizeof kStreamValue;
    }
}

void WriteValue(std::uint32_t syntaxId, const std::string& value, void* destination)
{
    auto* bytes = static_cast<unsigned char*>(destination);
    switch (syntaxId) {
    case kFakeString:
        std::memcpy(bytes, value.c_str(), value.size() + 1);
        break;
    case kFakeCounted: {
        // The record's pointer leads into the destination block itself, just behind the record. It
        // holds only while that block stays where it is; a copy made elsewhere would still point
        // here.
        const CountedStringRecord record{static_cast<std::uint32_t>(value.size()), bytes + sizeof(CountedStringRecord)};
        std::memcpy(bytes, &record, sizeof record);
        std::memcpy(bytes + sizeof record, value.data(), value.size());
        break;
    }
    case kFakeInteger: {
        // Text that does not begin with a number gives 0.
        const auto integer = static_cast<std::int32_t>(std::strtoll(value.c_str(), nullptr, 10));
        std::memcpy(bytes, &integer, sizeof integer);
        break;
    }
    default:
        std::memcpy(bytes, &kStreamValue, sizeof kStreamValue);
        break;
    }
}

NWStatus NWAPI FakeCallsInit(void* reserved1, void* reserved2)
{
    // Pointers are logged only as null or not null, which keeps the log free of addresses that
    // change from run to run.
    return Record("NWCallsInit", {reserved1 ? "?" : "0", reserved2 ? "?" : "0"});
}

NWStatus NWAPI FakeQueryLocale(LocaleRecord* record)
{
    const std::int32_t first = 1;
    const std::int32_t second = 437;
    // The filler makes a value read from a wrong offset differ from the expected ones. The two
    // values occupy bytes 56 to 63, with 437 first and 1 after it. The record is filled even when
    // the call is scripted to fail.
    std::memset(record->bytes, 0xEE, sizeof record->bytes);
    std::memcpy(record->bytes + kLocaleFirstValueOffset, &first, sizeof first);
    std::memcpy(record->bytes + kLocaleSecondValueOffset, &second, sizeof second);
    return Record("QueryLocale");
}

NWStatus NWAPI FakeInitUnicodeTables(std::int32_t first, std::int32_t second)
{
    return Record("NWInitUnicodeTables", {std::to_string(first), std::to_string(second)});
}

NWStatus NWAPI FakeFreeUnicodeTables()
{
    return Record("FreeUnicodeTables");
}

NWStatus NWAPI FakeCreateContextHandle(NWContextHandle* context)
{
    // On a scripted failure the caller's handle is left untouched.
    const NWStatus status = Record("NWDSCreateContextHandle");
    if (status == 0)
        *context = kFakeContext;
    return status;
}

NWStatus NWAPI FakeAllocBuf(std::uint32_t size, NWBuffer* buffer)
{
    const NWStatus status = Record("NWDSAllocBuf", {Text(size)});
    // Successive allocations get successive handles, so the log tells the buffers apart. A failed
    // allocation uses up no number.
    if (status == 0)
        *buffer = kFakeRequestBuffer + fake->buffersAllocated++;
    return status;
}

NWStatus NWAPI FakeInitBuf(NWContextHandle context, std::uint32_t operation, NWBuffer buffer)
{
    return Record("NWDSInitBuf", {Text(context), Text(operation), Text(buffer)});
}

NWStatus NWAPI FakePutAttrName(NWContextHandle context, NWBuffer request, const char* attributeName)
{
    return Record("NWDSPutAttrName", {Text(context), Text(request), attributeName});
}

NWStatus NWAPI FakeRead(NWContextHandle context, const char* objectName, std::uint32_t infoType,
                        std::uint32_t allAttributes, NWBuffer request, std::int32_t* iterationValue,
                        NWBuffer result)
{
    // The iteration value is logged as the caller passed it, before it is replaced below.
    const NWStatus status = Record("NWDSRead", {Text(context), objectName, Text(infoType), Text(allAttributes),
                                                Text(request), std::to_string(*iterationValue), Text(result)});
    if (status != 0)
        return status;
    // Reading more often than there are scripted results is refused, with the indexes left as they
    // were.
    if (static_cast<std::size_t>(fake->readsDone) >= fake->results.size())
        return kFakeOutOfOrder;
    ++fake->readsDone;
    // A new result is walked from its first attribute, whatever was left unread in the one before.
    fake->attributeIndex = 0;
    fake->valueIndex = 0;
    // With three scripted results the reads hand back 101, 102 and then kNoMoreIterations.
    const bool heldBack = static_cast<std::size_t>(fake->readsDone) < fake->results.size();
    *iterationValue = heldBack ? 100 + fake->readsDone : kNoMoreIterations;
    // An empty result still counts as a read, and its iteration value has been set, so a caller
    // can go on to the next one.
    return CurrentResult().empty() ? kNoSuchAttribute : 0;
}

NWStatus NWAPI FakeGetAttrCount(NWContextHandle context, NWBuffer result, std::uint32_t* count)
{
    const NWStatus status = Record("NWDSGetAttrCount", {Text(context), Text(result)});
    if (status == 0)
        *count = static_cast<std::uint32_t>(CurrentResult().size());
    return status;
}

NWStatus NWAPI FakeGetAttrName(NWContextHandle context, NWBuffer result, char* name, std::uint32_t* valueCount,
                               std::uint32_t* syntaxId)
{
    const NWStatus status = Record("NWDSGetAttrName", {Text(context), Text(result)});
    if (status != 0)
        return status;
    if (fake->readsDone == 0 || fake->attributeIndex >= CurrentResult().size())
        return kFakeOutOfOrder;
    const FakeAttribute& attribute = CurrentResult()[fake->attributeIndex++];
    // Values of the previous attribute that were not fetched are passed over.
    fake->valueIndex = 0;
    // The name is copied with its zero and no length check, so the caller's area must be large
    // enough for it.
    std::memcpy(name, attribute.name.c_str(), attribute.name.size() + 1);
    *valueCount = static_cast<std::uint32_t>(attribute.values.size());
    *syntaxId = attribute.syntaxId;
    return 0;
}

NWStatus NWAPI FakeComputeAttrValSize(NWContextHandle context, NWBuffer result, std::uint32_t syntaxId,
                                      std::uint32_t* size)
{
    const NWStatus status = Record("NWDSComputeAttrValSize", {Text(context), Text(result), Text(syntaxId)});
    if (status != 0)
        return status;
    const std::string* value = NextValue(syntaxId);
    if (value == nullptr)
        return kFakeOutOfOrder;
    *size = SizeOf(syntaxId, *value);
    return 0;
}

NWStatus NWAPI FakeGetAttrVal(NWContextHandle context, NWBuffer result, std::uint32_t syntaxId, void* value)
{
    const NWStatus status = Record("NWDSGetAttrVal", {Text(context), Text(result), Text(syntaxId)});
    if (status != 0)
        return status;
    const std::string* next = NextValue(syntaxId);
    if (next == nullptr)
        return kFakeOutOfOrder;
    WriteValue(syntaxId, *next, value);
    // Only a delivered value moves the index on; after a failure the next call gets the same
    // value.
    ++fake->valueIndex;
    return 0;
}

NWStatus NWAPI FakeOpenStream(NWContextHandle context, const char* objectName, const char* attributeName,
                              std::uint32_t mode, NWStreamHandle* handle)
{
    const NWStatus status = Record("OpenStream", {Text(context), objectName, attributeName, Text(mode)});
    if (status == 0)
        *handle = kFakeStreamHandle;
    return status;
}

NWStatus NWAPI FakeFreeBuffer(NWBuffer buffer)
{
    return Record("FreeBuffer", {Text(buffer)});
}

NWStatus NWAPI FakeFreeContext(NWContextHandle context)
{
    return Record("FreeContext", {Text(context)});
}

int FakeOpenDescriptor(NWStreamHandle handle)
{
    // The status from Record is dropped, so descriptorFails alone decides whether opening fails.
    Record("OpenDescriptor", {std::to_string(handle)});
    return fake->descriptorFails ? -1 : kFakeDescriptor;
}

int FakeReadDescriptor(int descriptor, void* buffer, unsigned count)
{
    Record("ReadDescriptor", {std::to_string(descriptor), std::to_string(count)});
    // Record has already counted this call, so a failingRead of 2 fails the second read. No bytes
    // are used up by it.
    if (fake->callCounts["ReadDescriptor"] == fake->failingRead)
        return -1;
    const std::size_t left = fake->notes.size() - fake->notesOffset;
    // The smallest limit wins. For 10 bytes of notes, a count of 4096 and a largestRead of 4, the
    // reads deliver 4, 4, 2 and then 0, which marks the end.
    std::size_t delivered = std::min<std::size_t>({left, count, static_cast<std::size_t>(fake->largestRead)});
    std::memcpy(buffer, fake->notes.data() + fake->notesOffset, delivered);
    fake->notesOffset += delivered;
    return static_cast<int>(delivered);
}

void FakeCloseDescriptor(int descriptor)
{
    Record("CloseDescriptor", {std::to_string(descriptor)});
}

void FakeCloseStreamHandle(NWStreamHandle handle)
{
    Record("CloseStreamHandle", {std::to_string(handle)});
}

bool StartsWith(const std::string& text, std::string_view prefix)
{
    // A text shorter than the prefix compares unequal, so no length check is needed.
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::vector<std::string> FakeClient::Releases() const
{
    std::vector<std::string> releases;
    for (const std::string& call : calls) {
        // Releases are recognised by name alone and returned in call order, including those
        // scripted to fail. A new release operation must be logged under a name beginning with one
        // of these words to be found.
        if (StartsWith(call, "Free") || StartsWith(call, "Close"))
            releases.push_back(call);
    }
    return releases;
}

// The prefix is matched against the whole logged text: "NWDSGetAttr" collects the count, name and
// value calls, while "NWDSGetAttrVal(" picks out one operation.
std::vector<std::string> FakeClient::CallsTo(const std::string& prefix) const
{
    std::vector<std::string> matching;
    for (const std::string& call : calls) {
        if (StartsWith(call, prefix))
            matching.push_back(call);
    }
    return matching;
}

ClientOperations InstallFakeClient(FakeClient& client)
{
    // The client must outlive every use of the returned operations. Installing another one
    // redirects records handed out earlier too, and nothing in the client is reset.
    fake = &client;
    return ClientOperations{
        FakeCallsInit,
        FakeQueryLocale,
        FakeInitUnicodeTables,
        FakeFreeUnicodeTables,
        FakeCreateContextHandle,
        FakeAllocBuf,
        FakeInitBuf,
        FakePutAttrName,
        FakeRead,
        FakeGetAttrCount,
        FakeGetAttrName,
        FakeComputeAttrValSize,
        FakeGetAttrVal,
        FakeOpenStream,
        FakeFreeBuffer,
        FakeFreeContext,
        FakeOpenDescriptor,
        FakeReadDescriptor,
        FakeCloseDescriptor,
        FakeCloseStreamHandle,
    };
}
