// The directory context: client start-up, the two buffers of the run's one
// read, and their release.
#pragma once

#include "directory/client/client_operations.h"

struct DirectoryContext {
    NWContextHandle contextHandle = 0;
    NWBuffer requestBuffer = 0;
    NWBuffer resultBuffer = 0;
};

enum class StartupStep {
    Complete,
    ClientInitialisation,
    UnicodeTables,
    ContextCreation,
};

struct StartupResult {
    StartupStep failedStep;  // Complete when every step succeeded
    NWStatus status;
};

// Client initialisation, locale query and Unicode tables, NDS context. Prints
// nothing: the caller reports a failed step.
StartupResult StartDirectoryClient(const ClientOperations& client, DirectoryContext& context);

// Allocates and prepares the request buffer, then allocates the result buffer.
// Returns 0, or 1 after its message and its own releases.
int PrepareReadBuffers(const ClientOperations& client, DirectoryContext& context, const char* objectName);

int AllocateBuffer(const ClientOperations& client, NWBuffer& buffer, const char* objectName);
int InitializeBuffer(const ClientOperations& client, NWBuffer buffer, NWContextHandle contextHandle,
                     std::uint32_t operation, const char* objectName);
void ReleaseBuffer(const ClientOperations& client, NWBuffer buffer);
void ReleaseContext(const ClientOperations& client, NWContextHandle contextHandle);

// The teardown: result buffer, request buffer, context, Unicode tables.
void ReleaseDirectoryContext(const ClientOperations& client, const DirectoryContext& context);
