// NETWIN32: the NDS context.
#include "nwclient/nwclient.h"
#include "nwclient/state/client_state.h"
#include "nwclient/client_status.h"

extern "C" NWStatus NWAPI NWDSCreateContextHandle(NWContextHandle* context)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWDSCreateContextHandle"))
            return scripted;
        ClientState& state = CurrentState();
        // NWInitUnicodeTables has to succeed first. Freeing the tables later stops new contexts
        // but leaves those in the set open.
        if (context == nullptr || !state.unicodeTablesLoaded)
            return kClientInvalidRequest;
        *context = state.nextContext++;
        // Membership in this set is what NWDSFreeContext relies on: a handle absent from it, such
        // as one freed before, gets kClientBadContext.
        state.contexts.insert(*context);
        return kClientSuccess;
    });
}

extern "C" NWStatus NWAPI NWDSFreeContext(NWContextHandle context)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWDSFreeContext"))
            return scripted;
        if (CurrentState().contexts.erase(context) == 0)
            return kClientBadContext;
        return kClientSuccess;
    });
}
