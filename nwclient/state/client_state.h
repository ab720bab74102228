// What nwclient holds between calls: the source of its objects, the
// call counts for the scripted faults, the contexts, the buffers, a read's
// held-back results and the listing of a container.
//
// All of it lives in this one place, reached through CurrentState(), so that the
// operations can be spread over several libraries that share one state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "directory/client/client_operations.h"
#include "nwclient/object_source.h"
#include "nwclient/tree/tree.h"

// The values that the locale query writes at bytes 60 and 56 of its record.
inline constexpr std::int32_t kLocaleCodePage = 437;  // at byte 60
inline constexpr std::int32_t kLocaleCountry = 1;     // at byte 56

// One attribute of a read result: `valueCount` of the object's values of that
// attribute, from `firstValue` on.
struct ResultEntry {
    std::size_t attribute;  // index into kSchema
    std::size_t firstValue;
    std::size_t valueCount;
};

// What one read put into a result buffer, and how far it has been taken out:
// the count first, then each entry's name followed by all of its values.
struct ResultChunk {
    const TreeObject* object = nullptr;  // nullptr until a read fills the buffer
    std::vector<ResultEntry> entries;
    bool countTaken = false;
    std::size_t namesTaken = 0;  // the entry last named is entries[namesTaken - 1]
    std::size_t valuesTaken = 0;  // of the entry last named
};

struct ClientBuffer {
    bool preparedForRead = false;
    std::vector<std::size_t> requestedAttributes;  // indices into kSchema, in request order
    std::uint32_t requestMeasure = 0;
    ResultChunk result;
};

// The results of a read that did not fit, held back behind an iteration value.
struct HeldBackResults {
    std::int32_t iterationValue = kNoMoreIterations;
    NWContextHandle context = 0;
    NWBuffer request = 0;
    std::string objectName;  // as the first read named it
    const TreeObject* object = nullptr;
    std::vector<ResultEntry> entries;
};

// A container's listing, its names given out one a call.
struct ContainerListing {
    std::int32_t iterationHandle = kNoMoreIterations;  // that the last call gave
    NWContextHandle context = 0;
    NWBuffer request = 0;
    std::string containerName;  // as the first call named it
    std::string listedName;     // the object that the last call gave, its room kept for the next
};

struct ClientState {
    std::unique_ptr<ObjectSource> source;  // nullptr until NWCallsInit has one
    FaultSettings faults;
    bool clientStarted = false;
    bool unicodeTablesLoaded = false;
    std::map<std::string, std::uint64_t, std::less<>> callCounts;
    std::set<NWContextHandle> contexts;
    NWContextHandle nextContext = 0x100;
    std::map<NWBuffer, ClientBuffer> buffers;
    NWBuffer nextBuffer = 0x1000;
    std::optional<HeldBackResults> heldBack;
    std::optional<ContainerListing> listing;
    std::int32_t nextIterationValue = 1;
};

ClientState& CurrentState();

// Starts over with this source and these faults: no calls counted, nothing held.
void ResetClientState(std::unique_ptr<ObjectSource> source, FaultSettings faults);

// Starts over with the objects and the faults of this JSON tree.
void ResetClientState(Tree tree);

// Counts a call of the operation. Gives the status that the tree's faults
// script for this call, or 0.
NWStatus ScriptedStatus(std::string_view operation);

// True for the names of the operations that faults can be scripted for.
bool IsClientOperationName(std::string_view operation);

bool IsOpenContext(NWContextHandle context);

// The buffer, or nullptr when there is no such buffer.
ClientBuffer* FindBuffer(NWBuffer buffer);
