// A record of client operations that notes each call, and how much the run
// had printed before it, then hands the call on to another record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "directory/client/client_operations.h"

struct WatchedCall {
    const char* operation = nullptr;  // the field's name in ClientOperations
    std::size_t printedBefore = 0;
    // Of NWDSRead and ListContainer alone: the status answered, the object's
    // name (the one read, or the one listed), and the iteration value (of a
    // listing, its handle) passed in and the one written back.
    NWStatus status = 0;
    std::string objectName;
    std::int32_t iterationGiven = 0;
    std::int32_t iterationWritten = 0;
};

// The operations of `client`, watched; ListContainer stays null where
// `client` has none. The calls are appended to `calls`; both must outlive
// every call.
ClientOperations WatchedClient(const ClientOperations& client, std::vector<WatchedCall>& calls);
