// NETWIN32: request and result buffers.
#include "nwclient/nwclient.h"
#include "nwclient/state/client_state.h"
#include "nwclient/client_status.h"
#include "nwclient/state/result_measure.h"
#include "nwclient/schema.h"

extern "C" NWStatus NWAPI NWDSAllocBuf(std::uint32_t size, NWBuffer* buffer)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWDSAllocBuf"))
            return scripted;
        ClientState& state = CurrentState();
        // One size is accepted, the same kReadBufferSize against which NWDSPutAttrName measures a
        // request.
        if (size != kReadBufferSize || buffer == nullptr)
            return kClientInvalidRequest;
        *buffer = state.nextBuffer++;
        // A new buffer is not yet prepared for a read: NWDSPutAttrName answers kClientBadVerb
        // until NWDSInitBuf has run on it.
        state.buffers.emplace(*buffer, ClientBuffer{});
        return kClientSuccess;
    });
}

extern "C" NWStatus NWAPI NWDSInitBuf(NWContextHandle context, std::uint32_t operation, NWBuffer buffer)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWDSInitBuf"))
            return scripted;
        ClientBuffer* prepared = FindBuffer(buffer);
        // The context is judged before the buffer, so when both are bad the caller gets
        // kClientBadContext.
        if (!IsOpenContext(context))
            return kClientBadContext;
        if (prepared == nullptr)
            return kClientBadBuffer;
        if (operation != kReadOperation)
            return kClientBadVerb;
        *prepared = ClientBuffer{};
        // The assignment above has dropped earlier names and results, so a buffer can be
        // initialised again for a new request.
        prepared->preparedForRead = true;
        // The measure starts at the header alone. A read takes a request still at this value as
        // one without names and refuses it.
        prepared->requestMeasure = kRequestHeaderMeasure;
        return kClientSuccess;
    });
}

extern "C" NWStatus NWAPI NWDSPutAttrName(NWContextHandle context, NWBuffer request, const char* attributeName)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWDSPutAttrName"))
            return scripted;
        ClientBuffer* buffer = FindBuffer(request);
        if (!IsOpenContext(context))
            return kClientBadContext;
        if (buffer == nullptr)
            return kClientBadBuffer;
        if (!buffer->preparedForRead)
            return kClientBadVerb;
        if (attributeName == nullptr || *attributeName == '\0')
            return kClientInvalidRequest;
        const std::uint32_t measure = RequestNameMeasure(attributeName);
        // Compared with the room left instead of a sum, so a large measure cannot wrap round and
        // pass. A name that exactly fills the room is accepted.
        if (measure > kReadBufferSize - buffer->requestMeasure)
            return kClientBufferFull;
        // Counted before the schema lookup, so an unknown name takes up room as well. A request of
        // unknown names alone gets past the read's check for names and ends in
        // kClientNoSuchAttribute.
        buffer->requestMeasure += measure;
        // A name that the schema does not know is carried and never found.
        if (const std::optional<std::size_t> attribute = FindSchemaAttribute(attributeName))
            buffer->requestedAttributes.push_back(*attribute);
        return kClientSuccess;
    });
}

extern "C" NWStatus NWAPI NWDSFreeBuf(NWBuffer buffer)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWDSFreeBuf"))
            return scripted;
        // erase returns how many entries it removed, so a handle that was never given out or is
        // already freed gives 0 and the error.
        if (CurrentState().buffers.erase(buffer) == 0)
            return kClientBadBuffer;
        return kClientSuccess;
    });
}
