#include "directory/client/host/host_state.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::string_view, 16> kOperationNames{
    "NWCallsInit",      "NWLlocaleconv",   "NWInitUnicodeTables", "NWFreeUnicodeTables",
    "NWDSCreateContextHandle", "NWDSAllocBuf", "NWDSInitBuf",     "NWDSPutAttrName",
    "NWDSRead",         "NWDSGetAttrCount", "NWDSGetAttrName",    "NWDSComputeAttrValSize",
    "NWDSGetAttrVal",   "NWDSOpenStream",  "NWDSFreeBuf",         "NWDSFreeContext",
};

}  // namespace

HostClientState& HostState()
{
    static HostClientState state;
    return state;
}

void ResetHostState(std::unique_ptr<ObjectSource> source, FaultSettings faults)
{
    HostClientState& state = HostState();
    state = HostClientState{};
    state.source = std::move(source);
    state.faults = std::move(faults);
}

void ResetHostState(Tree tree)
{
    FaultSettings faults = std::move(tree.faults);
    ResetHostState(MakeTreeSource(std::move(tree)), std::move(faults));
}

NWStatus ScriptedStatus(std::string_view operation)
{
    HostClientState& state = HostState();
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

bool IsHostOperationName(std::string_view operation)
{
    return std::ranges::find(kOperationNames, operation) != kOperationNames.end();
}

bool IsOpenContext(NWContextHandle context)
{
    return HostState().contexts.contains(context);
}

HostBuffer* FindBuffer(NWBuffer buffer)
{
    auto found = HostState().buffers.find(buffer);
    return found == HostState().buffers.end() ? nullptr : &found->second;
}
