/*
 * Fills the request buffer name by name, reads the object with it, and counts what arrived in the
 * result buffer. The names must be in place before the read, and the count is meaningful only
 * after a read that returned kReadDone.
 */
#include "directory/read_request.h"

#include <cstdio>

#include "directory/client_error.h"

int AddAttributeName(const ClientOperations& client, NWContextHandle contextHandle, NWBuffer requestBuffer,
                     const char* attributeName, const char* objectName)
{
    NWStatus status = client.NWDSPutAttrName(contextHandle, requestBuffer, attributeName);
    if (status != 0) {
        std::printf("\nError! %s-  NWDSPutAttrName returned %X.", objectName, static_cast<unsigned>(status));
        return 1;
    }
    return 0;
}

int ReadObjectAttributes(const ClientOperations& client, const DirectoryContext& context,
                         std::int32_t& iterationValue, const char* objectName)
{
    NWStatus status = client.NWDSRead(context.contextHandle, objectName, kNamesAndValues, kRequestedOnly,
                                      context.requestBuffer, &iterationValue, context.resultBuffer);
    // Tested before the general failure, because an object without the requested attributes is a
    // normal outcome and prints no message.
    if (status == kNoSuchAttribute)
        return kReadFoundNothing;
    if (status != 0) {
        std::printf("\nError! %s- NWDSRead returned %d.", objectName, static_cast<int>(status));
        return status == kTransportFailure ? kReadServerLost : kReadFailed;
    }
    return kReadDone;
}

std::uint32_t CountReturnedAttributes(const ClientOperations& client, NWContextHandle contextHandle,
                                      NWBuffer resultBuffer, const char* objectName)
{
    std::uint32_t count = 0;
    NWStatus status = client.NWDSGetAttrCount(contextHandle, resultBuffer, &count);
    if (status != 0) {
        PrintClientError(objectName, "NWDSGetAttrCount", status);
        // A failed count looks the same to the caller as an empty result; only the printed message
        // tells them apart.
        return 0;
    }
    return count;
}
