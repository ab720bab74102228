// Value extraction: the walk over the attributes of one read result, turning
// the first value of each requested attribute into its slot's text.
#pragma once

#include "directory/client/client_operations.h"
#include "directory/context.h"
#include "report/catalogue.h"

// Takes `count` attributes from the result buffer, in order. Returns 0, or 1
// when the run must end (the message has been printed).
int ExtractAttributeValues(const ClientOperations& client, const DirectoryContext& context,
                           const char* objectName, char* attributeName, std::uint32_t count,
                           AttributeSlots& slots);

// Fetches the next attribute's name into `destination` (260 bytes) with its
// value count and syntax identifier. Returns 0, or 1 after its message, with
// `destination` unchanged.
int FetchAttributeName(const ClientOperations& client, NWContextHandle contextHandle, NWBuffer resultBuffer,
                       const char* objectName, char* destination, std::uint32_t* valueCount,
                       std::uint32_t* syntaxId);

// Returns 0, or 1 after its message.
int ComputeValueSize(const ClientOperations& client, NWContextHandle contextHandle, NWBuffer resultBuffer,
                     std::uint32_t syntaxId, std::uint32_t* valueSize, const char* objectName);

// Returns 0, or 1 after its message.
int FetchAttributeValue(const ClientOperations& client, NWContextHandle contextHandle, NWBuffer resultBuffer,
                        const char* objectName, std::uint32_t syntaxId, void* destination);
