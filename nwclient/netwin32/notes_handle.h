// Operating-system file handles for attribute streams. Each system has its own
// implementation of these two functions beside this header.
#pragma once

#include <cstddef>

#include "directory/client/client_operations.h"

// A handle open for reading that yields exactly these bytes from its start,
// and is closed by its reader. Returns false when the system gives none.
bool MakeStreamHandle(const char* bytes, std::size_t size, NWStreamHandle& handle);

// A valid handle from which every read fails.
bool MakeUnreadableStreamHandle(NWStreamHandle& handle);
