/*
 * Stands in for the client library in tests: InstallFakeClient hands out a table of functions that
 * log their calls in a FakeClient and answer from its scripts. The functions take no client
 * argument, so they share one through `fake`. Three cursors in it track progress: a read moves to
 * the next result, a name fetch to the next attribute and a value fetch to the next value, and the
 * first two reset the cursors below them. Reading, or fetching a name or value, with nothing left
 * to answer gives kFakeOutOfOrder.
 */
#include "tests/doubles/fake_client.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Borrowed, not owned: the client must outlive the use of the operations. A second install
// redirects tables handed out earlier as well.
FakeClient* fake = nullptr;

constexpr NWStatus kFakeOutOfOrder = -999;  // a call the read result cannot answer
// Written as the value of a syntax that is not string, counted or integer. The scripted text of
// such a value is not delivered by FakeGetAttrVal.
constexpr std::uint32_t kStreamValue = 0x0BADF00D;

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
    fake->calls.push_back(std::string(operation) + "(" + Joined(arguments) + ")");
    // Calls count from 1 for each operation, and failed calls count too. With failures["NWDSRead"]
    // holding {2, -5}, the first read gets 0, the second -5 and the third 0 again.
    const int callNumber = ++fake->callCounts[operation];
    const auto scripted = fake->failures.find(operation);
    if (scripted == fake->failures.end())
        return 0;
    const auto status = scripted->second.find(callNumber);
    return status == scripted->second.end() ? 0 : status->second;
}

// What the script says for the call of the operation just recorded, or nullptr.
template <typename Answer>
const Answer* ScriptedAnswer(const std::map<int, Answer>& answers, const char* operation)
{
    // Uses the number that Record has just counted, so Record must run first for the same
    // operation. The pointer returned leads into the script itself.
    const auto answer = answers.find(fake->callCounts[operation]);
    return answer == answers.end() ? nullptr : &answer->second;
}

std::string Text(std::uint32_t value)
{
    return std::to_string(value);
}

// Needs at least one answered read: readsDone counts from 1, so after the first read it selects
// results[0].
const std::vector<FakeAttribute>& CurrentResult()
{
    return fake->results[static_cast<std::size_t>(fake->readsDone - 1)];
}

// The attribute whose name was fetched last, or nullptr.
const FakeAttribute* CurrentAttribute()
{
    // readsDone is tested first because CurrentResult may not be called before a read.
    // attributeIndex is the number of names fetched, so 0 means that no attribute is current yet.
    if (fake->readsDone == 0 || fake->attributeIndex == 0 || fake->attributeIndex > CurrentResult().size())
        return nullptr;
    return &CurrentResult()[fake->attributeIndex - 1];
}

// Looks at the next value without moving on, so a size call and the value call after it see the
// same one. A syntax other than the attribute's own gives nullptr.
const std::string* NextValue(std::uint32_t syntaxId)
{
    const FakeAttribute* attribute = CurrentAttribute();
    if (attribute == nullptr || attribute->syntaxId != syntaxId || fake->valueIndex >= attribute->values.size())
        return nullptr;
    return &attribute->values[fake->valueIndex];
}

// The full size of a value in client form. For "abc" a string takes 4 bytes with its terminating
// zero, and a counted string takes the record plus 3 bytes without one.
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

// A pointer `offset` bytes from `base`, wherever that is.
const unsigned char* Moved(const void* base, std::ptrdiff_t offset)
{
    // Done on integers because scripted offsets may lead outside the buffer, where pointer
    // arithmetic is undefined. A negative offset wraps as unsigned and still lands before the
    // base.
    return reinterpret_cast<const unsigned char*>(reinterpret_cast<std::uintptr_t>(base)
                                                  + static_cast<std::uintptr_t>(offset));
}

void PutRecord(std::vector<unsigned char>& form, const CountedStringRecord& record)
{
    // A scripted record can replace a value of any syntax, and the form of an integer, for one,
    // may be shorter than the record.
    if (form.size() < sizeof record)
        form.resize(sizeof record);
    std::memcpy(form.data(), &record, sizeof record);
}

// The bytes of the value as they are written to `destination`.
std::vector<unsigned char> FormOf(std::uint32_t syntaxId, const std::string& value, const void* destination)
{
    std::vector<unsigned char> form(SizeOf(syntaxId, value));
    switch (syntaxId) {
    case kFakeString:
        std::memcpy(form.data(), value.c_str(), value.size() + 1);
        break;
    case kFakeCounted:
        // The pointer refers to the final place in the caller's buffer, just behind the record,
        // and not into `form`, which is gone after the copy.
        PutRecord(form, {static_cast<std::uint32_t>(value.size()),
                         Moved(destination, static_cast<std::ptrdiff_t>(sizeof(CountedStringRecord)))});
        std::memcpy(form.data() + sizeof(CountedStringRecord), value.data(), value.size());
        break;
    case kFakeInteger: {
        // Scripted values are text for every syntax, so an integer given as "-7" is converted
        // here.
        const auto integer = static_cast<std::int32_t>(std::strtoll(value.c_str(), nullptr, 10));
        std::memcpy(form.data(), &integer, sizeof integer);
        break;
    }
    default:
        std::memcpy(form.data(), &kStreamValue, sizeof kStreamValue);
        break;
    }
    return form;
}

NWStatus NWAPI FakeCallsInit(void* reserved1, void* reserved2)
{
    const fake_memory::AllocationsAllowed allowed;
    // Pointers are logged only as null or not, since their addresses would differ between runs.
    return Record("NWCallsInit", {reserved1 ? "?" : "0", reserved2 ? "?" : "0"});
}

NWStatus NWAPI FakeQueryLocale(LocaleRecord* record)
{
    const fake_memory::AllocationsAllowed allowed;
    const std::int32_t first = 1;
    const std::int32_t second = 437;
    // The filler makes a value read from a wrong offset stand out instead of looking like zero.
    // The record is filled even when the call is scripted to fail.
    std::memset(record->bytes, 0xEE, sizeof record->bytes);
    std::memcpy(record->bytes + kLocaleFirstValueOffset, &first, sizeof first);
    std::memcpy(record->bytes + kLocaleSecondValueOffset, &second, sizeof second);
    return Record("QueryLocale");
}

NWStatus NWAPI FakeInitUnicodeTables(std::int32_t first, std::int32_t second)
{
    const fake_memory::AllocationsAllowed allowed;
    return Record("NWInitUnicodeTables", {std::to_string(first), std::to_string(second)});
}

NWStatus NWAPI FakeFreeUnicodeTables()
{
    const fake_memory::AllocationsAllowed allowed;
    return Record("FreeUnicodeTables");
}

NWStatus NWAPI FakeCreateContextHandle(NWContextHandle* context)
{
    const fake_memory::AllocationsAllowed allowed;
    const NWStatus status = Record("NWDSCreateContextHandle");
    // Written only on success, so that after a failure the caller still has what it put there.
    if (status == 0)
        *context = kFakeContext;
    return status;
}

NWStatus NWAPI FakeAllocBuf(std::uint32_t size, NWBuffer* buffer)
{
    const fake_memory::AllocationsAllowed allowed;
    const NWStatus status = Record("NWDSAllocBuf", {Text(size)});
    if (status == 0)
        *buffer = kFakeRequestBuffer + fake->buffersAllocated++;
    return status;
}

NWStatus NWAPI FakeInitBuf(NWContextHandle context, std::uint32_t operation, NWBuffer buffer)
{
    const fake_memory::AllocationsAllowed allowed;
    return Record("NWDSInitBuf", {Text(context), Text(operation), Text(buffer)});
}

NWStatus NWAPI FakePutAttrName(NWContextHandle context, NWBuffer request, const char* attributeName)
{
    const fake_memory::AllocationsAllowed allowed;
    return Record("NWDSPutAttrName", {Text(context), Text(request), attributeName});
}

NWStatus NWAPI FakeRead(NWContextHandle context, const char* objectName, std::uint32_t infoType,
                        std::uint32_t allAttributes, NWBuffer request, std::int32_t* iterationValue,
                        NWBuffer result)
{
    const fake_memory::AllocationsAllowed allowed;
    // The iteration value is logged as it came in, before the answer overwrites it.
    const NWStatus status = Record("NWDSRead", {Text(context), objectName, Text(infoType), Text(allAttributes),
                                                Text(request), std::to_string(*iterationValue), Text(result)});
    if (status != 0)
        return status;
    // A scripted failure has returned by now without using up a result, so a repeated read gets
    // the result the failed one would have had.
    if (static_cast<std::size_t>(fake->readsDone) >= fake->results.size())
        return kFakeOutOfOrder;
    ++fake->readsDone;
    fake->attributeIndex = 0;
    fake->valueIndex = 0;
    // A size answered for a value of the previous result must not limit a value of this one.
    fake->answeredSize.reset();
    // Tested after the count went up: with three results the reads give 101, 102 and then
    // kNoMoreIterations, unless the script overrides it.
    const bool heldBack = static_cast<std::size_t>(fake->readsDone) < fake->results.size();
    *iterationValue = heldBack ? 100 + fake->readsDone : kNoMoreIterations;
    if (const std::int32_t* scripted = ScriptedAnswer(fake->iterationValues, "NWDSRead"))
        *iterationValue = *scripted;
    // An empty result is reported as a missing attribute, yet it counts as read and the iteration
    // value is already set.
    return CurrentResult().empty() ? kNoSuchAttribute : 0;
}

NWStatus NWAPI FakeGetAttrCount(NWContextHandle context, NWBuffer result, std::uint32_t* count)
{
    const fake_memory::AllocationsAllowed allowed;
    const NWStatus status = Record("NWDSGetAttrCount", {Text(context), Text(result)});
    if (status != 0)
        return status;
    // A scripted count changes only what is reported. Name fetches still go by the real
    // attributes, so a caller trusting a count that is too high runs into kFakeOutOfOrder.
    const std::uint32_t* scripted = ScriptedAnswer(fake->reportedCounts, "NWDSGetAttrCount");
    *count = scripted ? *scripted : static_cast<std::uint32_t>(CurrentResult().size());
    return 0;
}

NWStatus NWAPI FakeGetAttrName(NWContextHandle context, NWBuffer result, char* name, std::uint32_t* valueCount,
                               std::uint32_t* syntaxId)
{
    const fake_memory::AllocationsAllowed allowed;
    const NWStatus status = Record("NWDSGetAttrName", {Text(context), Text(result)});
    if (status != 0)
        return status;
    if (fake->readsDone == 0 || fake->attributeIndex >= CurrentResult().size())
        return kFakeOutOfOrder;
    const FakeAttribute& attribute = CurrentResult()[fake->attributeIndex++];
    // Values of the previous attribute that were not fetched are passed over.
    fake->valueIndex = 0;
    fake->answeredSize.reset();
    // A name too long for the name area fills it, without a terminating zero.
    std::memcpy(name, attribute.name.c_str(), std::min<std::size_t>(attribute.name.size() + 1, kAttributeNameSize));
    const std::uint32_t* scripted = ScriptedAnswer(fake->reportedValueCounts, "NWDSGetAttrName");
    *valueCount = scripted ? *scripted : static_cast<std::uint32_t>(attribute.values.size());
    *syntaxId = attribute.syntaxId;
    return 0;
}

NWStatus NWAPI FakeComputeAttrValSize(NWContextHandle context, NWBuffer result, std::uint32_t syntaxId,
                                      std::uint32_t* size)
{
    const fake_memory::AllocationsAllowed allowed;
    const NWStatus status = Record("NWDSComputeAttrValSize", {Text(context), Text(result), Text(syntaxId)});
    if (status != 0)
        return status;
    const std::string* value = NextValue(syntaxId);
    if (value == nullptr)
        return kFakeOutOfOrder;
    const std::uint32_t* scripted = ScriptedAnswer(fake->reportedSizes, "NWDSComputeAttrValSize");
    *size = scripted ? *scripted : SizeOf(syntaxId, *value);
    // Remembered as the limit for the next value written, even when the script made it smaller or
    // larger than the value needs.
    fake->answeredSize = *size;
    return 0;
}

NWStatus NWAPI FakeGetAttrVal(NWContextHandle context, NWBuffer result, std::uint32_t syntaxId, void* value)
{
    const fake_memory::AllocationsAllowed allowed;
    const NWStatus status = Record("NWDSGetAttrVal", {Text(context), Text(result), Text(syntaxId)});
    if (status != 0)
        return status;
    const std::string* next = NextValue(syntaxId);
    if (next == nullptr)
        return kFakeOutOfOrder;
    std::vector<unsigned char> form = FormOf(syntaxId, *next, value);
    // Replaces the start of the value with a record of scripted length. Its data pointer is
    // relative to the caller's buffer, or null when no offset is scripted.
    if (const FakeRecord* record = ScriptedAnswer(fake->writtenRecords, "NWDSGetAttrVal"))
        PutRecord(form, {record->length, record->dataOffset ? Moved(value, *record->dataOffset) : nullptr});
    // Never writes more than the size last answered: a scripted size of 2 for "abc" lets 2 of the
    // 4 bytes through. When no size was asked for, the whole form is written.
    const std::size_t written = std::min<std::size_t>(form.size(), fake->answeredSize.value_or(UINT32_MAX));
    std::memcpy(value, form.data(), written);
    // One size answer covers one value; the next value needs its own.
    fake->answeredSize.reset();
    ++fake->valueIndex;
    return 0;
}

NWStatus NWAPI FakeOpenStream(NWContextHandle context, const char* objectName, const char* attributeName,
                              std::uint32_t mode, NWStreamHandle* handle)
{
    const fake_memory::AllocationsAllowed allowed;
    const NWStatus status = Record("OpenStream", {Text(context), objectName, attributeName, Text(mode)});
    if (status != 0)
        return status;
    *handle = kFakeStreamHandle;
    // Undone by closing either the stream handle or the descriptor opened on it, so a balanced run
    // ends at 0.
    ++fake->handlesOpen;
    return 0;
}

NWStatus NWAPI FakeFreeBuffer(NWBuffer buffer)
{
    const fake_memory::AllocationsAllowed allowed;
    return Record("FreeBuffer", {Text(buffer)});
}

NWStatus NWAPI FakeFreeContext(NWContextHandle context)
{
    const fake_memory::AllocationsAllowed allowed;
    return Record("FreeContext", {Text(context)});
}

// Gives the scripted names one a call; a scripted -649 or -610 passes one name
// over.
NWStatus NWAPI FakeListContainer(NWContextHandle context, const char* containerName, NWBuffer request,
                                 std::int32_t* iterationHandle, char* objectName)
{
    const fake_memory::AllocationsAllowed allowed;
    const NWStatus status = Record("ListContainer", {Text(context), containerName, Text(request),
                                                     std::to_string(*iterationHandle)});
    // These two statuses concern a single name, so the listing still advances. Others return
    // before the handle or the name changes.
    if (status != 0 && status != kListedNameTooLong && status != kListedNameUnreadable)
        return status;
    const std::vector<std::string>& names = *fake->listedNames;
    // The value that marks the end also starts a listing, so passing it in begins again at the
    // first name.
    if (*iterationHandle == kNoMoreIterations)
        fake->namesListed = 0;
    objectName[0] = '\0';
    if (fake->namesListed < names.size()) {
        // With three names the calls hand back 201, 202 and then kNoMoreIterations. A name that is
        // passed over leaves the empty string set above.
        if (status == 0)
            std::snprintf(objectName, kObjectNameSize, "%s", names[fake->namesListed].c_str());
        ++fake->namesListed;
    }
    *iterationHandle =
        fake->namesListed < names.size() ? 200 + static_cast<std::int32_t>(fake->namesListed) : kNoMoreIterations;
    return status;
}

int FakeOpenDescriptor(NWStreamHandle handle)
{
    const fake_memory::AllocationsAllowed allowed;
    // The status is not used: this operation fails through descriptorFails, not through the
    // failures script.
    Record("OpenDescriptor", {std::to_string(handle)});
    // On failure the stream handle stays counted as open, so the caller still has to close it
    // itself.
    if (fake->descriptorFails)
        return -1;
    ++fake->descriptorsOpen;
    return kFakeDescriptor;
}

int FakeReadDescriptor(int descriptor, void* buffer, unsigned count)
{
    const fake_memory::AllocationsAllowed allowed;
    Record("ReadDescriptor", {std::to_string(descriptor), std::to_string(count)});
    // Record has already counted this call, so failingRead counts from 1.
    if (fake->callCounts["ReadDescriptor"] == fake->failingRead)
        return -1;
    const std::size_t left = fake->notes.size() - fake->notesOffset;
    const int* scripted = ScriptedAnswer(fake->deliveredCounts, "ReadDescriptor");
    // largestRead forces short reads: with 10 bytes of notes and a limit of 4, a large enough
    // buffer receives 4, 4, 2 and then 0 bytes.
    const std::size_t wanted = scripted ? static_cast<std::size_t>(std::max(*scripted, 0))
                                        : static_cast<std::size_t>(fake->largestRead);
    // The copy stays within the notes and the buffer whatever the script says.
    const std::size_t delivered = std::min<std::size_t>({left, count, wanted});
    std::memcpy(buffer, fake->notes.data() + fake->notesOffset, delivered);
    fake->notesOffset += delivered;
    // A scripted count is returned as it stands, even if untrue: 500 with 40 bytes left copies at
    // most 40 and still returns 500, and -1 copies nothing.
    return scripted ? *scripted : static_cast<int>(delivered);
}

void FakeCloseDescriptor(int descriptor)
{
    const fake_memory::AllocationsAllowed allowed;
    Record("CloseDescriptor", {std::to_string(descriptor)});
    --fake->descriptorsOpen;
    // Closing the descriptor also closes the stream handle under it, so closing both would count
    // the handle twice.
    --fake->handlesOpen;
}

void FakeCloseStreamHandle(NWStreamHandle handle)
{
    const fake_memory::AllocationsAllowed allowed;
    Record("CloseStreamHandle", {std::to_string(handle)});
    --fake->handlesOpen;
}

bool StartsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::vector<std::string> FakeClient::Releases() const
{
    std::vector<std::string> releases;
    for (const std::string& call : calls) {
        // Goes by the logged names, so a releasing operation is found only if its name begins with
        // one of these words. The calls keep their order.
        if (StartsWith(call, "Free") || StartsWith(call, "Close"))
            releases.push_back(call);
    }
    return releases;
}

// A prefix can cover several operations: "NWDSGetAttr" matches the count, name and value calls,
// while "NWDSGetAttrVal(" matches one.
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
    fake = &client;
    // The functions are matched to the fields by position, so their order must follow
    // ClientOperations. listedNames has to be set before installing, because without it the
    // listing operation is null.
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
        client.listedNames ? FakeListContainer : nullptr,
        FakeOpenDescriptor,
        FakeReadDescriptor,
        FakeCloseDescriptor,
        FakeCloseStreamHandle,
    };
}
