#include "nwclient/state/client_state.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::string_view, 17> kOperationNames{
    "NWCallsInit",      "NWLlocaleconv",   "NWInitUnicodeTables", "NWFreeUnicodeTables",
    "NWDSCreateContextHandle", "NWDSAllocBuf", "NWDSInitBuf",     "NWDSPutAttrName",
    "NWDSRead",         "NWDSGetAttrCount", "NWDSGetAttrName",    "NWDSComputeAttrValSize",
    "NWDSGetAttrVal",   "NWDSOpenStream",  "NWDSFreeBuf",         "NWDSFreeContext",
    "KAVORINE_ListContainer",
};

}  // namespace

ClientState& CurrentState()
{
    static ClientState state;
    return state;
}

void ResetClientState(std::unique_ptr<ObjectSource> source, FaultSettings faults)
{
    ClientState& state = CurrentState();
    // This destroys the former source, so object pointers taken from it must not be used
    // afterwards.
    state = ClientState{};
    state.source = std::move(source);
    state.faults = std::move(faults);
}

void ResetClientState(Tree tree)
{
    // Taken out first, because the two arguments below are evaluated in no fixed order and the
    // tree could be gone before its faults were read.
    FaultSettings faults = std::move(tree.faults);
    ResetClientState(MakeTreeSource(std::move(tree)), std::move(faults));
}

NWStatus ScriptedStatus(std::string_view operation)
{
    ClientState& state = CurrentState();
    if (state.faults.failures.empty())
        return 0;  // nothing to count calls for
    auto counted = state.callCounts.find(operation);
    if (counted == state.callCounts.end())
        counted = state.callCounts.emplace(std::string(operation), 0).first;
    const std::uint64_t callNumber = ++counted->second;
    for (const ScriptedFailure& failure : state.faults.failures) {
        if (failure.operation == operation && failure.callNumber == callNumber)
            return failure.status;
    }
    return 0;
}

bool IsClientOperationName(std::string_view operation)
{
    return std::ranges::find(kOperationNames, operation) != kOperationNames.end();
}

bool IsOpenContext(NWContextHandle context)
{
    return CurrentState().contexts.contains(context);
}

ClientBuffer* FindBuffer(NWBuffer buffer)
{
    auto found = CurrentState().buffers.find(buffer);
    return found == CurrentState().buffers.end() ? nullptr : &found->second;
}
