// NETWIN32: opening an attribute's stream as an operating-system file handle.
#include "nwclient/nwclient.h"
#include "nwclient/state/client_state.h"
#include "nwclient/client_status.h"
#include "nwclient/netwin32/notes_handle.h"

extern "C" NWStatus NWAPI NWDSOpenStream(NWContextHandle context, const char* objectName,
                                         const char* attributeName, std::uint32_t mode, NWStreamHandle* handle)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWDSOpenStream"))
            return scripted;
        if (!IsOpenContext(context))
            return kClientBadContext;
        if (objectName == nullptr || attributeName == nullptr || handle == nullptr || mode != kStreamReadMode)
            return kClientInvalidRequest;
        const std::optional<std::size_t> attribute = FindSchemaAttribute(attributeName);
        if (!attribute || kSchema[*attribute].syntax != Syntax::Stream)
            return kClientBadSyntax;
        const TreeObject* object = nullptr;
        const std::size_t wanted[] = {*attribute};
        if (const NWStatus status = CurrentState().source->Find(objectName, wanted, object))
            return status;
        if (object->attributes[*attribute].empty())
            return kClientNoSuchAttribute;

        const std::string_view bytes = ValueBytes(object->attributes[*attribute].front());
        const bool opened = CurrentState().faults.unreadableNotes
                                ? MakeUnreadableStreamHandle(*handle)
                                : MakeStreamHandle(bytes.data(), bytes.size(), *handle);
        return opened ? kClientSuccess : kClientNotEnoughMemory;
    });
}
