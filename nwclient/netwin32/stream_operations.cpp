// NETWIN32: opening an attribute's stream as an operating-system file handle.
#include "directory/client/host/host_client.h"
#include "directory/client/host/host_state.h"
#include "directory/client/host/host_status.h"
#include "directory/client/host/notes_handle.h"

extern "C" NWStatus NWAPI NWDSOpenStream(NWContextHandle context, const char* objectName,
                                         const char* attributeName, std::uint32_t mode, NWStreamHandle* handle)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWDSOpenStream"))
            return scripted;
        if (!IsOpenContext(context))
            return kHostBadContext;
        if (objectName == nullptr || attributeName == nullptr || handle == nullptr || mode != kStreamReadMode)
            return kHostInvalidRequest;
        const std::optional<std::size_t> attribute = FindSchemaAttribute(attributeName);
        if (!attribute || kSchema[*attribute].syntax != HostSyntax::Stream)
            return kHostBadSyntax;
        const TreeObject* object = nullptr;
        const std::size_t wanted[] = {*attribute};
        if (const NWStatus status = HostState().source->Find(objectName, wanted, object))
            return status;
        if (object->attributes[*attribute].empty())
            return kHostNoSuchAttribute;

        const std::string_view bytes = StreamContent(object->attributes[*attribute].front());
        const bool opened = HostState().faults.unreadableNotes
                                ? MakeUnreadableStreamHandle(*handle)
                                : MakeStreamHandle(bytes.data(), bytes.size(), *handle);
        return opened ? kHostSuccess : kHostNotEnoughMemory;
    });
}
