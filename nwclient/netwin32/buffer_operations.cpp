// NETWIN32: request and result buffers.
#include "directory/client/host/host_client.h"
#include "directory/client/host/host_state.h"
#include "directory/client/host/host_status.h"
#include "directory/client/host/result_measure.h"
#include "directory/client/host/schema.h"

extern "C" NWStatus NWAPI NWDSAllocBuf(std::uint32_t size, NWBuffer* buffer)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWDSAllocBuf"))
            return scripted;
        HostClientState& state = HostState();
        if (size != kReadBufferSize || buffer == nullptr)
            return kHostInvalidRequest;
        *buffer = state.nextBuffer++;
        state.buffers.emplace(*buffer, HostBuffer{});
        return kHostSuccess;
    });
}

extern "C" NWStatus NWAPI NWDSInitBuf(NWContextHandle context, std::uint32_t operation, NWBuffer buffer)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWDSInitBuf"))
            return scripted;
        HostBuffer* prepared = FindBuffer(buffer);
        if (!IsOpenContext(context))
            return kHostBadContext;
        if (prepared == nullptr)
            return kHostBadBuffer;
        if (operation != kReadOperation)
            return kHostBadVerb;
        *prepared = HostBuffer{};
        prepared->preparedForRead = true;
        prepared->requestMeasure = kRequestHeaderMeasure;
        return kHostSuccess;
    });
}

extern "C" NWStatus NWAPI NWDSPutAttrName(NWContextHandle context, NWBuffer request, const char* attributeName)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWDSPutAttrName"))
            return scripted;
        HostBuffer* buffer = FindBuffer(request);
        if (!IsOpenContext(context))
            return kHostBadContext;
        if (buffer == nullptr)
            return kHostBadBuffer;
        if (!buffer->preparedForRead)
            return kHostBadVerb;
        if (attributeName == nullptr || *attributeName == '\0')
            return kHostInvalidRequest;
        const std::uint32_t measure = RequestNameMeasure(attributeName);
        if (measure > kReadBufferSize - buffer->requestMeasure)
            return kHostBufferFull;
        buffer->requestMeasure += measure;
        // A name that the schema does not know is carried and never found.
        if (const std::optional<std::size_t> attribute = FindSchemaAttribute(attributeName))
            buffer->requestedAttributes.push_back(*attribute);
        return kHostSuccess;
    });
}

extern "C" NWStatus NWAPI NWDSFreeBuf(NWBuffer buffer)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWDSFreeBuf"))
            return scripted;
        if (HostState().buffers.erase(buffer) == 0)
            return kHostBadBuffer;
        return kHostSuccess;
    });
}
