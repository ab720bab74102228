/*
 * Brings the client up, sets up the buffers of a read and takes everything down again.
 * StartDirectoryClient comes first and PrepareReadBuffers second. ReleaseDirectoryContext belongs
 * only after both have succeeded, because a failed PrepareReadBuffers has already released the
 * context and the Unicode tables.
 */
#include "directory/context.h"

#include <cstring>

#include "directory/client_error.h"

namespace {

// Copies the bytes out, since the offset need not be aligned for a 32-bit integer. The caller
// keeps all four bytes inside the record.
std::int32_t LocaleValueAt(const LocaleRecord& record, unsigned offset)
{
    std::int32_t value;
    std::memcpy(&value, record.bytes + offset, sizeof value);
    return value;
}

}  // namespace

StartupResult StartDirectoryClient(const ClientOperations& client, DirectoryContext& context)
{
    NWStatus status = client.NWCallsInit(nullptr, nullptr);
    if (status != 0)
        return {StartupStep::ClientInitialisation, status};

    LocaleRecord locale{};
    // Has to come before the Unicode tables, which take two values out of this record.
    client.QueryLocale(&locale);
    status = client.NWInitUnicodeTables(LocaleValueAt(locale, kLocaleFirstValueOffset),
                                        LocaleValueAt(locale, kLocaleSecondValueOffset));
    if (status != 0)
        return {StartupStep::UnicodeTables, status};

    status = client.NWDSCreateContextHandle(&context.contextHandle);
    if (status != 0)
        return {StartupStep::ContextCreation, status};
    return {StartupStep::Complete, 0};
}

int AllocateBuffer(const ClientOperations& client, NWBuffer& buffer, const char* objectName)
{
    NWStatus status = client.NWDSAllocBuf(kReadBufferSize, &buffer);
    if (status != 0) {
        PrintClientError(objectName, "NWDSAllocBuf", status);
        return 1;
    }
    return 0;
}

int InitializeBuffer(const ClientOperations& client, NWBuffer buffer, NWContextHandle contextHandle,
                     std::uint32_t operation, const char* objectName)
{
    NWStatus status = client.NWDSInitBuf(contextHandle, operation, buffer);
    if (status != 0) {
        PrintClientError(objectName, "NWDSInitBuf", status);
        return 1;
    }
    return 0;
}

void ReleaseBuffer(const ClientOperations& client, NWBuffer buffer)
{
    client.FreeBuffer(buffer);
}

void ReleaseContext(const ClientOperations& client, NWContextHandle contextHandle)
{
    // The context goes before the Unicode tables, the reverse of the order in which start-up made
    // them.
    client.FreeContext(contextHandle);
    client.FreeUnicodeTables();
}

int PrepareReadBuffers(const ClientOperations& client, DirectoryContext& context, const char* objectName)
{
    // No buffer is held yet when this fails, so only the context and the tables are released.
    if (AllocateBuffer(client, context.requestBuffer, objectName) != 0) {
        ReleaseContext(client, context.contextHandle);
        return 1;
    }
    // The result buffer is not requested if the initialisation fails. Either way the request
    // buffer is the only one held, so one cleanup serves both failures.
    if (InitializeBuffer(client, context.requestBuffer, context.contextHandle, kReadOperation, objectName) != 0
        || AllocateBuffer(client, context.resultBuffer, objectName) != 0) {
        ReleaseBuffer(client, context.requestBuffer);
        ReleaseContext(client, context.contextHandle);
        return 1;
    }
    return 0;
}

void ReleaseDirectoryContext(const ClientOperations& client, const DirectoryContext& context)
{
    ReleaseBuffer(client, context.resultBuffer);
    ReleaseBuffer(client, context.requestBuffer);
    ReleaseContext(client, context.contextHandle);
}
