// NETWIN32: the listing of a container's Application objects, an operation
// of this client's own. The source lists the container once, with the values
// of the request's attributes for the reads that follow; the names are given
// out sorted, one a call, a subtree's as a container's.
#include <algorithm>
#include <cstring>
#include <functional>

#include "nwclient/client_status.h"
#include "nwclient/nwclient.h"
#include "nwclient/state/client_state.h"
#include "nwclient/state/result_measure.h"

namespace {

// The listing's order, the same from every source: ASCII letters without
// regard to case, ties by the bytes; the objects without a name last.
bool ListedBefore(const std::string& left, const std::string& right)
{
    if (left.empty() != right.empty())
        return right.empty();
    const auto folded = [](char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    if (std::ranges::lexicographical_compare(left, right, std::less<>{}, folded, folded))
        return true;
    if (std::ranges::lexicographical_compare(right, left, std::less<>{}, folded, folded))
        return false;
    return left < right;
}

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

// The container listed by the source, its names sorted; or the status.
NWStatus StartListing(NWContextHandle context, const char* containerName, NWBuffer request,
                      ContainerListing& listing)
{
    const std::vector<std::size_t>& requested = FindBuffer(request)->requestedAttributes;
    const bool subtree = std::strncmp(containerName, kSubtreeListing, std::strlen(kSubtreeListing)) == 0;
    const char* const listed = subtree ? containerName + std::strlen(kSubtreeListing) : containerName;
    std::vector<std::string> names;
    if (const NWStatus status = CurrentState().source->List(listed, subtree, requested, names))
        return status;
    std::ranges::sort(names, ListedBefore);
    listing = {kNoMoreIterations, context, request, containerName, std::move(names), 0};
    return kClientSuccess;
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
            ContainerListing listing;
            if (const NWStatus status = StartListing(context, containerName, request, listing))
                return status;
            state.listing = std::move(listing);
        } else if (!ContinuesListing(state.listing, context, containerName, request, *iterationHandle)) {
            return kClientBadVerb;
        }

        ContainerListing& listing = *state.listing;
        NWStatus status = kClientSuccess;
        if (listing.nextName < listing.names.size()) {
            const std::string& name = listing.names[listing.nextName++];
            if (name.empty())
                status = kListedNameUnreadable;
            else if (name.size() < kObjectNameSize)
                std::memcpy(objectName, name.c_str(), name.size() + 1);
            else
                status = kListedNameTooLong;
        }
        if (listing.nextName < listing.names.size()) {
            listing.iterationHandle = state.nextIterationValue++;
            *iterationHandle = listing.iterationHandle;
        } else {
            state.listing.reset();
            *iterationHandle = kNoMoreIterations;
        }
        return status;
    });
}
