// NETWIN32: the NDS context.
#include "directory/client/host/host_client.h"
#include "directory/client/host/host_state.h"
#include "directory/client/host/host_status.h"

extern "C" NWStatus NWAPI NWDSCreateContextHandle(NWContextHandle* context)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWDSCreateContextHandle"))
            return scripted;
        HostClientState& state = HostState();
        if (context == nullptr || !state.unicodeTablesLoaded)
            return kHostInvalidRequest;
        *context = state.nextContext++;
        state.contexts.insert(*context);
        return kHostSuccess;
    });
}

extern "C" NWStatus NWAPI NWDSFreeContext(NWContextHandle context)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWDSFreeContext"))
            return scripted;
        if (HostState().contexts.erase(context) == 0)
            return kHostBadContext;
        return kHostSuccess;
    });
}
