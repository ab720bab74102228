// The read request: the requested attribute names, the read of the object and
// the count of the attributes that came back.
#pragma once

#include "directory/client/client_operations.h"
#include "directory/context.h"

enum ReadOutcome {
    kReadDone = 0,
    kReadFailed = 1,        // message printed
    kReadFoundNothing = 2,  // the object holds none of the requested attributes
    kReadServerLost = 3,    // message printed; the client reaches no server
};

// Returns 0 when the name was added, 1 after its message.
int AddAttributeName(const ClientOperations& client, NWContextHandle contextHandle, NWBuffer requestBuffer,
                     const char* attributeName, const char* objectName);

// One read of the object into the result buffer. The iteration value is passed
// to the client as it stands (-1 for a first read) and holds what the client
// wrote back: -1 when nothing is held back for a further read.
int ReadObjectAttributes(const ClientOperations& client, const DirectoryContext& context,
                         std::int32_t& iterationValue, const char* objectName);

// The number of attributes in the result buffer; 0 after its message.
std::uint32_t CountReturnedAttributes(const ClientOperations& client, NWContextHandle contextHandle,
                                      NWBuffer resultBuffer, const char* objectName);
