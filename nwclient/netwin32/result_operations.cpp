// NETWIN32: taking a read result out of its buffer, in order: the count, then
// each attribute's name followed by all of its values.
#include <cstring>

#include "nwclient/nwclient.h"
#include "nwclient/state/client_state.h"
#include "nwclient/client_status.h"
#include "nwclient/netwin32/value_forms.h"

namespace {

// The read result in the buffer, or the status of a call that cannot use it.
NWStatus FindResult(NWContextHandle context, NWBuffer result, ResultChunk*& chunk)
{
    if (!IsOpenContext(context))
        return kClientBadContext;
    ClientBuffer* buffer = FindBuffer(result);
    if (buffer == nullptr)
        return kClientBadBuffer;
    // Names and values can be taken only after NWDSGetAttrCount has set countTaken; until then the
    // answer is kClientBadVerb, even though the read has filled the buffer.
    if (buffer->result.object == nullptr || !buffer->result.countTaken)
        return kClientBadVerb;
    chunk = &buffer->result;
    return kClientSuccess;
}

// The value that comes next, of the attribute named last, or the status.
NWStatus FindNextValue(NWContextHandle context, NWBuffer result, std::uint32_t syntaxId, ResultChunk*& chunk,
                       const ResultEntry*& entry)
{
    if (const NWStatus status = FindResult(context, result, chunk))
        return status;
    // Without a name taken there is no current attribute, and namesTaken - 1 below would not be an
    // index.
    if (chunk->namesTaken == 0)
        return kClientBadVerb;
    entry = &chunk->entries[chunk->namesTaken - 1];
    // Used-up values are reported before a wrong syntax, so a call after the last value gets
    // kClientBufferEmpty whatever syntaxId it passes.
    if (chunk->valuesTaken == entry->valueCount)
        return kClientBufferEmpty;
    if (syntaxId != static_cast<std::uint32_t>(kSchema[entry->attribute].syntax))
        return kClientBadSyntax;
    return kClientSuccess;
}

// firstValue is where this chunk's share of the values starts: an entry with firstValue 1 and no
// values taken yields stored value 1. The caller must have made sure that valuesTaken is below
// valueCount, as FindNextValue does.
const StoredValue& ValueOf(const ResultChunk& chunk, const ResultEntry& entry)
{
    return chunk.object->attributes[entry.attribute][entry.firstValue + chunk.valuesTaken];
}

}  // namespace

extern "C" NWStatus NWAPI NWDSGetAttrCount(NWContextHandle context, NWBuffer result, std::uint32_t* count)
{
    return Guarded([&]() -> NWStatus {
        // A scripted status comes before the checks, so such a call leaves countTaken as it was
        // and the count can still be asked for.
        if (const NWStatus scripted = ScriptedStatus("NWDSGetAttrCount"))
            return scripted;
        if (!IsOpenContext(context))
            return kClientBadContext;
        ClientBuffer* buffer = FindBuffer(result);
        if (buffer == nullptr)
            return kClientBadBuffer;
        if (count == nullptr)
            return kClientInvalidRequest;
        // The count is handed out once for each result; a second call gets kClientBadVerb.
        if (buffer->result.object == nullptr || buffer->result.countTaken)
            return kClientBadVerb;
        buffer->result.countTaken = true;
        *count = static_cast<std::uint32_t>(buffer->result.entries.size());
        return kClientSuccess;
    });
}

extern "C" NWStatus NWAPI NWDSGetAttrName(NWContextHandle context, NWBuffer result, char* name,
                                          std::uint32_t* valueCount, std::uint32_t* syntaxId)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWDSGetAttrName"))
            return scripted;
        ResultChunk* chunk = nullptr;
        if (const NWStatus status = FindResult(context, result, chunk))
            return status;
        if (name == nullptr || valueCount == nullptr || syntaxId == nullptr)
            return kClientInvalidRequest;
        // The last attribute's values must be used up before the next name: with two values and
        // one taken, the call is refused and the position stays.
        if (chunk->namesTaken > 0 && chunk->valuesTaken < chunk->entries[chunk->namesTaken - 1].valueCount)
            return kClientBadVerb;
        if (chunk->namesTaken == chunk->entries.size())
            return kClientBufferEmpty;
        // Advancing namesTaken makes this entry the one that FindNextValue looks at. valuesTaken
        // must go back to 0 with it, or the new attribute would start at the old one's count:
        // after two values of one attribute, a single-valued next one would be indexed at 2.
        const ResultEntry& entry = chunk->entries[chunk->namesTaken++];
        chunk->valuesTaken = 0;
        // The name comes from the schema, so an attribute requested as app:icon order comes back
        // as App:Icon Order.
        std::strcpy(name, kSchema[entry.attribute].name);
        *valueCount = static_cast<std::uint32_t>(entry.valueCount);
        *syntaxId = static_cast<std::uint32_t>(kSchema[entry.attribute].syntax);
        return kClientSuccess;
    });
}

extern "C" NWStatus NWAPI NWDSComputeAttrValSize(NWContextHandle context, NWBuffer result, std::uint32_t syntaxId,
                                                 std::uint32_t* size)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWDSComputeAttrValSize"))
            return scripted;
        ResultChunk* chunk = nullptr;
        const ResultEntry* entry = nullptr;
        // Looks at the next value without taking it: valuesTaken stays, so repeated size queries
        // answer for the same value.
        if (const NWStatus status = FindNextValue(context, result, syntaxId, chunk, entry))
            return status;
        if (size == nullptr)
            return kClientInvalidRequest;
        const std::optional<std::uint32_t>& reported = CurrentState().faults.reportedValueSize;
        *size = reported ? *reported : ValueSize(kSchema[entry->attribute].syntax, ValueOf(*chunk, *entry));
        return kClientSuccess;
    });
}

extern "C" NWStatus NWAPI NWDSGetAttrVal(NWContextHandle context, NWBuffer result, std::uint32_t syntaxId,
                                         void* value)
{
    return Guarded([&]() -> NWStatus {
        if (const NWStatus scripted = ScriptedStatus("NWDSGetAttrVal"))
            return scripted;
        ResultChunk* chunk = nullptr;
        const ResultEntry* entry = nullptr;
        if (const NWStatus status = FindNextValue(context, result, syntaxId, chunk, entry))
            return status;
        if (value == nullptr)
            return kClientInvalidRequest;
        // A malformed value is refused without being taken, so it stays the next value and
        // NWDSGetAttrName answers kClientBadVerb.
        if (!ValueOf(*chunk, *entry).wellFormed)
            return kClientSyntaxViolation;
        // A size query that answers a size of its own is kept to: the caller's
        // block may hold no more.
        const Syntax syntax = kSchema[entry->attribute].syntax;
        const StoredValue& stored = ValueOf(*chunk, *entry);
        const std::optional<std::uint32_t>& reported = CurrentState().faults.reportedValueSize;
        WriteValue(syntax, stored, value, reported ? *reported : ValueSize(syntax, stored));
        ++chunk->valuesTaken;
        return kClientSuccess;
    });
}
