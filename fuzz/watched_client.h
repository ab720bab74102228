// A record of client operations that notes each call, and how much the run
// had printed before it, then hands the call on to another record.
#pragma once

#include <cstddef>
#include <vector>

#include "directory/client/client_operations.h"

struct WatchedCall {
    const char* operation;  // the field's name in ClientOperations
    std::size_t printedBefore;
};

// The operations of `client`, watched. The calls are appended to `calls`; both
// must outlive every call.
ClientOperations WatchedClient(const ClientOperations& client, std::vector<WatchedCall>& calls);
