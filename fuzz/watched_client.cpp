/*
 * Builds a record of client operations that notes each call in a list and then forwards it to
 * another record. The entries are plain function pointers with no context argument, so the record
 * forwarded to and the list live in two file-wide pointers that WatchedClient sets; a later
 * WatchedClient call therefore redirects the records made earlier too. The read and the listing
 * have functions of their own, which complete their note once the answer is back; the other
 * operations share one template.
 */
#include "fuzz/watched_client.h"

#include <cstring>
#include <utility>

#include "tests/doubles/fake_client.h"
#include "fuzz/captured_output.h"

namespace {

const ClientOperations* handedTo = nullptr;
std::vector<WatchedCall>* watchedCalls = nullptr;

// Notes a call of `operation` and gives its place in the list.
std::size_t NoteCall(const char* operation)
{
    // In force until the function returns, because the push may allocate while a run has
    // allocations failing on purpose.
    const fake_memory::AllocationsAllowed allowed;
    WatchedCall call;
    call.operation = operation;
    call.printedBefore = PrintedSoFar();
    watchedCalls->push_back(std::move(call));
    // An index rather than a reference: it stays right when a later push moves the list's
    // elements.
    return watchedCalls->size() - 1;
}

// One watched operation for each field of the record. (NWAPI is empty on the
// systems that the fuzz targets are built for.)
template <auto Field>
struct Watched;

// Takes the member pointer's type apart, so that Call gets exactly the field's result and
// parameters and its address fits that field.
template <typename Result, typename... Arguments, Result (*ClientOperations::*Field)(Arguments...)>
struct Watched<Field> {
    // Each field has its own instance, and so its own name, which Watch sets before it gives out
    // Call's address.
    static inline const char* name = nullptr;

    static Result Call(Arguments... arguments)
    {
        // Noted before forwarding, so that printedBefore leaves out anything printed during the
        // operation itself.
        NoteCall(name);
        return (handedTo->*Field)(arguments...);
    }
};

template <auto Field>
auto Watch(const char* name)
{
    Watched<Field>::name = name;
    return &Watched<Field>::Call;
}

// The read and the listing also note what they were given and answered.
void NoteAnswer(std::size_t call, const char* objectName, std::int32_t iterationGiven, NWStatus status,
                std::int32_t iterationWritten)
{
    const fake_memory::AllocationsAllowed allowed;
    // Looked up only now, after the operation has returned, so that no reference is held across a
    // call that could add to the list.
    WatchedCall& watched = (*watchedCalls)[call];
    watched.status = status;
    // The length is bounded, so a buffer without a zero byte is read no further than
    // kObjectNameSize.
    watched.objectName.assign(objectName, strnlen(objectName, kObjectNameSize));
    watched.iterationGiven = iterationGiven;
    watched.iterationWritten = iterationWritten;
}

NWStatus WatchedRead(NWContextHandle context, const char* objectName, std::uint32_t infoType,
                     std::uint32_t allAttributes, NWBuffer request, std::int32_t* iterationValue, NWBuffer result)
{
    const std::size_t call = NoteCall("NWDSRead");
    // Copied first because the operation writes through the same pointer: with 5 passed in and 9
    // written back, the note holds 5 and 9.
    const std::int32_t given = *iterationValue;
    const NWStatus status =
        handedTo->NWDSRead(context, objectName, infoType, allAttributes, request, iterationValue, result);
    NoteAnswer(call, objectName, given, status, *iterationValue);
    return status;
}

NWStatus WatchedListContainer(NWContextHandle context, const char* containerName, NWBuffer request,
                              std::int32_t* iterationHandle, char* objectName)
{
    const std::size_t call = NoteCall("ListContainer");
    const std::int32_t given = *iterationHandle;
    const NWStatus status = handedTo->ListContainer(context, containerName, request, iterationHandle, objectName);
    // The name is taken after the call, since the listing hands it back through objectName.
    NoteAnswer(call, objectName, given, status, *iterationHandle);
    return status;
}

}  // namespace

ClientOperations WatchedClient(const ClientOperations& client, std::vector<WatchedCall>& calls)
{
    handedTo = &client;
    watchedCalls = &calls;
    // The entries are matched to fields by position, so they must follow the order of
    // ClientOperations; two swapped entries of the same signature would still compile.
    return ClientOperations{
        Watch<&ClientOperations::NWCallsInit>("NWCallsInit"),
        Watch<&ClientOperations::QueryLocale>("QueryLocale"),
        Watch<&ClientOperations::NWInitUnicodeTables>("NWInitUnicodeTables"),
        Watch<&ClientOperations::FreeUnicodeTables>("FreeUnicodeTables"),
        Watch<&ClientOperations::NWDSCreateContextHandle>("NWDSCreateContextHandle"),
        Watch<&ClientOperations::NWDSAllocBuf>("NWDSAllocBuf"),
        Watch<&ClientOperations::NWDSInitBuf>("NWDSInitBuf"),
        Watch<&ClientOperations::NWDSPutAttrName>("NWDSPutAttrName"),
        WatchedRead,
        Watch<&ClientOperations::NWDSGetAttrCount>("NWDSGetAttrCount"),
        Watch<&ClientOperations::NWDSGetAttrName>("NWDSGetAttrName"),
        Watch<&ClientOperations::NWDSComputeAttrValSize>("NWDSComputeAttrValSize"),
        Watch<&ClientOperations::NWDSGetAttrVal>("NWDSGetAttrVal"),
        Watch<&ClientOperations::OpenStream>("OpenStream"),
        Watch<&ClientOperations::FreeBuffer>("FreeBuffer"),
        Watch<&ClientOperations::FreeContext>("FreeContext"),
        client.ListContainer ? WatchedListContainer : nullptr,
        Watch<&ClientOperations::OpenDescriptor>("OpenDescriptor"),
        Watch<&ClientOperations::ReadDescriptor>("ReadDescriptor"),
        Watch<&ClientOperations::CloseDescriptor>("CloseDescriptor"),
        Watch<&ClientOperations::CloseStreamHandle>("CloseStreamHandle"),
    };
}
