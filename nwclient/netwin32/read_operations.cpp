// NETWIN32: the read of one object's attributes into a result buffer, with
// what does not fit held back behind the iteration value.
#include <algorithm>

#include "nwclient/nwclient.h"
#include "nwclient/state/client_state.h"
#include "nwclient/client_status.h"
#include "nwclient/state/result_measure.h"

namespace {

// The requested attributes that the object holds, each once, in request order.
std::vector<ResultEntry> RequestedEntries(const TreeObject& object, const std::vector<std::size_t>& requested)
{
    std::vector<ResultEntry> entries;
    entries.reserve(requested.size());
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
        return kClientBadContext;
    // Only one form of read is served: names with values, for the attributes listed in the
    // request.
    if (objectName == nullptr || iterationValue == nullptr || infoType != kNamesAndValues
        || allAttributes != kRequestedOnly)
        return kClientInvalidRequest;
    const ClientBuffer* requestBuffer = FindBuffer(request);
    if (requestBuffer == nullptr || FindBuffer(result) == nullptr)
        return kClientBadBuffer;
    // The request must have been through NWDSInitBuf and hold at least one name, and it cannot
    // double as the result buffer.
    if (!requestBuffer->preparedForRead || requestBuffer->requestMeasure == kRequestHeaderMeasure
        || request == result)
        return kClientBadVerb;
    return kClientSuccess;
}

// The attributes of a first read, or the status that ends it.
NWStatus StartRead(NWContextHandle context, const char* objectName, NWBuffer request, HeldBackResults& read)
{
    const std::vector<std::size_t>& requested = FindBuffer(request)->requestedAttributes;
    const TreeObject* object = nullptr;
    if (const NWStatus status = CurrentState().source->Find(objectName, requested, object))
        return status;
    read = {kNoMoreIterations, context, request, {}, object, RequestedEntries(*object, requested)};
    return read.entries.empty() ? kClientNoSuchAttribute : kClientSuccess;
}

// The held-back attributes that a continued read asks for, or the status.
NWStatus ContinueRead(NWContextHandle context, const char* objectName, NWBuffer request,
                      std::int32_t iterationValue, HeldBackResults& read)
{
    const std::optional<HeldBackResults>& heldBack = CurrentState().heldBack;
    // A continued read must repeat the context, request and object name of the read that left the
    // rest, along with the iteration value it was given. Any difference is refused.
    if (!heldBack || heldBack->iterationValue != iterationValue || heldBack->context != context
        || heldBack->request != request || heldBack->objectName != objectName)
        return kClientInvalidRequest;
    // A copy, because NWDSRead resets the held-back state as soon as this returns.
    read = *heldBack;
    return kClientSuccess;
}

// The buffer emptied of the read before, its room for entries kept.
void EmptyResult(ResultChunk& result)
{
    std::vector<ResultEntry> entries = std::move(result.entries);
    entries.clear();
    result = ResultChunk{};
    result.entries = std::move(entries);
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

        ClientState& state = CurrentState();
        ClientBuffer& resultBuffer = *FindBuffer(result);
        EmptyResult(resultBuffer.result);
        HeldBackResults read;
        const NWStatus status = *iterationValue == kNoMoreIterations
                                    ? StartRead(context, objectName, request, read)
                                    : ContinueRead(context, objectName, request, *iterationValue, read);
        state.heldBack.reset();
        if (status != kClientSuccess)
            return status;

        if (!FillResult(*read.object, read.entries, state.faults.resultCapacity, resultBuffer.result.entries))
            return kClientInsufficientBuffer;
        resultBuffer.result.object = read.object;
        if (read.entries.empty()) {
            *iterationValue = kNoMoreIterations;
            return kClientSuccess;
        }
        // Only a read that is continued needs the name it was made with.
        read.objectName = objectName;
        read.iterationValue = state.nextIterationValue++;
        *iterationValue = read.iterationValue;
        state.heldBack = std::move(read);
        return kClientSuccess;
    });
}
