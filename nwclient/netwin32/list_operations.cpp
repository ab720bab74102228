// NETWIN32: the listing of a container's Application objects, an operation
// of this client's own.
#include "nwclient/client_status.h"
#include "nwclient/nwclient.h"

NWStatus NWAPI KAVORINE_ListContainer(NWContextHandle, const char*, NWBuffer, std::int32_t*, char*)
{
    return kClientInvalidRequest;
}
