// NETWIN32: the listing of a container's Application objects, an operation
// of this client's own. The source lists the container with the values of
// the request's attributes for the reads that follow; the names are given
// out one a call, in the source's order, a subtree's as a container's.
#include <cstring>
#include <string>

#include "nwclient/client_status.h"
#include "nwclient/nwclient.h"
#include "nwclient/state/client_state.h"
#include "nwclient/state/result_measure.h"

namespace {

// Checks the arguments that every call takes, as a read checks its own.
// Returns 0 or the status.
NWStatus CheckListArguments(NWContextHandle context, const char* containerName, NWBuffer request,
                            const std::int32_t* iterationHandle, const char* objectName)
{
    if (!IsOpenContext(context))
        return kClientBadContext;
    if (containerName == nullptr || iterationHandle == nullptr || objectName == nullptr)
        return kClientInvalidRequest;
    const ClientBuffer* requestBuffer = FindBuffer(request);
    if (requestBuffer == nullptr)
        return kClientBadBuffer;
    if (!requestBuffer->preparedForRead || requestBuffer->requestMeasure == kRequestHeaderMeasure)
        return kClientBadVerb;
    return kClientSuccess;
}

// The source starts listing the container, with the request's attributes;
// 0 or the status.
NWStatus StartListing(const char* containerName, NWBuffer request)
{
    const std::vector<std::size_t>& requested = FindBuffer(request)->requestedAttributes;
    const bool subtree = std::strncmp(containerName, kSubtreeListing, std::strlen(kSubtreeListing)) == 0;
    const char* const listed = subtree ? containerName + std::strlen(kSubtreeListing) : containerName;
    return CurrentState().source->StartListing(listed, subtree, requested);
}

// True when the call goes on with the listing that the last call gave.
bool ContinuesListing(const std::optional<ContainerListing>& listing, NWContextHandle context,
                      const char* containerName, NWBuffer request, std::int32_t iterationHandle)
{
    return listing && listing->iterationHandle == iterationHandle && listing->context == context
           && listing->request == request && listing->containerName == containerName;
}

}  // namespace

extern "C" NWStatus NWAPI KAVORINE_ListContainer(NWContextHandle context, const char* containerName,
                                                 NWBuffer request, std::int32_t* iterationHandle, char* objectName)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("KAVORINE_ListContainer"))
            return scripted;
        if (const NWStatus status = CheckListArguments(context, containerName, request, iterationHandle, objectName))
            return status;
        objectName[0] = '\0';

        ClientState& state = CurrentState();
        if (*iterationHandle == kNoMoreIterations) {
            state.listing.reset();
            if (const NWStatus status = StartListing(containerName, request))
                return status;
            state.listing = ContainerListing{kNoMoreIterations, context, request, containerName, {}};
        } else if (!ContinuesListing(state.listing, context, containerName, request, *iterationHandle)) {
            return kClientBadVerb;
        }

        // One object a call, as the source gives it; the call after the last
        // gives no name, and ends the listing. The source keeps only the
        // object it gives last: a read held back goes with the object before.
        state.heldBack.reset();
        std::string& name = state.listing->listedName;
        bool ended = false;
        const NWStatus listed = state.source->NextListed(name, ended);
        if (listed != kClientSuccess || ended) {
            state.listing.reset();
            *iterationHandle = kNoMoreIterations;
            return listed;
        }
        NWStatus status = kClientSuccess;
        if (name.empty())
            status = kListedNameUnreadable;
        else if (name.size() < kObjectNameSize)
            std::memcpy(objectName, name.c_str(), name.size() + 1);
        else
            status = kListedNameTooLong;
        state.listing->iterationHandle = state.nextIterationValue++;
        *iterationHandle = state.listing->iterationHandle;
        return status;
    });
}
