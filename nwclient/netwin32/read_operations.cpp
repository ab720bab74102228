// NETWIN32: the read of one object's attributes into a result buffer, with
// what does not fit held back behind the iteration value.
#include <algorithm>

#include "directory/client/host/host_client.h"
#include "directory/client/host/host_state.h"
#include "directory/client/host/host_status.h"
#include "directory/client/host/result_measure.h"

namespace {

// The requested attributes that the object holds, each once, in request order.
std::vector<ResultEntry> RequestedEntries(const TreeObject& object, const std::vector<std::size_t>& requested)
{
    std::vector<ResultEntry> entries;
    for (const std::size_t attribute : requested) {
        const bool seen = std::ranges::any_of(
            entries, [attribute](const ResultEntry& entry) { return entry.attribute == attribute; });
        if (!seen && !object.attributes[attribute].empty())
            entries.push_back({attribute, 0, object.attributes[attribute].size()});
    }
    return entries;
}

// Checks the arguments that every read takes. Returns 0 or the status.
NWStatus CheckReadArguments(NWContextHandle context, const char* objectName, std::uint32_t infoType,
                            std::uint32_t allAttributes, NWBuffer request, const std::int32_t* iterationValue,
                            NWBuffer result)
{
    if (!IsOpenContext(context))
        return kHostBadContext;
    if (objectName == nullptr || iterationValue == nullptr || infoType != kNamesAndValues
        || allAttributes != kRequestedOnly)
        return kHostInvalidRequest;
    const HostBuffer* requestBuffer = FindBuffer(request);
    if (requestBuffer == nullptr || FindBuffer(result) == nullptr)
        return kHostBadBuffer;
    if (!requestBuffer->preparedForRead || requestBuffer->requestMeasure == kRequestHeaderMeasure
        || request == result)
        return kHostBadVerb;
    return kHostSuccess;
}

// The attributes of a first read, or the status that ends it.
NWStatus StartRead(NWContextHandle context, const char* objectName, NWBuffer request, HeldBackResults& read)
{
    const std::vector<std::size_t>& requested = FindBuffer(request)->requestedAttributes;
    const TreeObject* object = nullptr;
    if (const NWStatus status = HostState().source->Find(objectName, requested, object))
        return status;
    read = {kNoMoreIterations, context, request, objectName, object, RequestedEntries(*object, requested)};
    return read.entries.empty() ? kHostNoSuchAttribute : kHostSuccess;
}

// The held-back attributes that a continued read asks for, or the status.
NWStatus ContinueRead(NWContextHandle context, const char* objectName, NWBuffer request,
                      std::int32_t iterationValue, HeldBackResults& read)
{
    const std::optional<HeldBackResults>& heldBack = HostState().heldBack;
    if (!heldBack || heldBack->iterationValue != iterationValue || heldBack->context != context
        || heldBack->request != request || heldBack->objectName != objectName)
        return kHostInvalidRequest;
    read = *heldBack;
    return kHostSuccess;
}

}  // namespace

extern "C" NWStatus NWAPI NWDSRead(NWContextHandle context, const char* objectName, std::uint32_t infoType,
                                   std::uint32_t allAttributes, NWBuffer request, std::int32_t* iterationValue,
                                   NWBuffer result)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWDSRead"))
            return scripted;
        if (const NWStatus status =
                CheckReadArguments(context, objectName, infoType, allAttributes, request, iterationValue, result))
            return status;

        HostClientState& state = HostState();
        HostBuffer& resultBuffer = *FindBuffer(result);
        resultBuffer.result = ResultChunk{};
        HeldBackResults read;
        const NWStatus status = *iterationValue == kNoMoreIterations
                                    ? StartRead(context, objectName, request, read)
                                    : ContinueRead(context, objectName, request, *iterationValue, read);
        state.heldBack.reset();
        if (status != kHostSuccess)
            return status;

        std::vector<ResultEntry> chunk;
        if (!FillResult(*read.object, read.entries, state.faults.resultCapacity, chunk))
            return kHostInsufficientBuffer;
        resultBuffer.result.object = read.object;
        resultBuffer.result.entries = std::move(chunk);
        if (read.entries.empty()) {
            *iterationValue = kNoMoreIterations;
            return kHostSuccess;
        }
        read.iterationValue = state.nextIterationValue++;
        *iterationValue = read.iterationValue;
        state.heldBack = std::move(read);
        return kHostSuccess;
    });
}
