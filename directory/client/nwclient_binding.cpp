// The binding for systems other than Windows: nwclient's operations,
// and POSIX file descriptors for the notes stream, whose handle is itself a
// file descriptor.
#include <fcntl.h>
#include <unistd.h>

#include <climits>

#include "directory/client/binding.h"
#include "nwclient/nwclient.h"

namespace {

// Hands the handle back as the descriptor once it fits an int and fcntl finds it open, and gives
// -1 otherwise. Nothing is duplicated: both name the same open file, so closing either one closes
// it for both.
int OpenDescriptor(NWStreamHandle handle)
{
    // Checked before the cast, which could turn a handle that is too large into the number of some
    // other descriptor.
    if (handle < 0 || handle > INT_MAX)
        return -1;
    const int descriptor = static_cast<int>(handle);
    return fcntl(descriptor, F_GETFD) == -1 ? -1 : descriptor;
}

int ReadDescriptor(int descriptor, void* buffer, unsigned count)
{
    // The result fits an int as long as count is at most INT_MAX; 0 is the end of the stream and
    // -1 a failure.
    return static_cast<int>(read(descriptor, buffer, count));
}

void CloseDescriptor(int descriptor)
{
    close(descriptor);
}

void CloseStreamHandle(NWStreamHandle handle)
{
    close(static_cast<int>(handle));
}

}  // namespace

// The functions are assigned directly, with no lookup at run time, so this binding has no failing
// path and the result is always true.
bool BindClientOperations(ClientOperations& client)
{
    client.NWCallsInit = NWCallsInit;
    client.QueryLocale = NWLlocaleconv;
    client.NWInitUnicodeTables = NWInitUnicodeTables;
    client.FreeUnicodeTables = NWFreeUnicodeTables;
    client.NWDSCreateContextHandle = NWDSCreateContextHandle;
    client.NWDSAllocBuf = NWDSAllocBuf;
    client.NWDSInitBuf = NWDSInitBuf;
    client.NWDSPutAttrName = NWDSPutAttrName;
    client.NWDSRead = NWDSRead;
    client.NWDSGetAttrCount = NWDSGetAttrCount;
    client.NWDSGetAttrName = NWDSGetAttrName;
    client.NWDSComputeAttrValSize = NWDSComputeAttrValSize;
    client.NWDSGetAttrVal = NWDSGetAttrVal;
    client.OpenStream = NWDSOpenStream;
    client.FreeBuffer = NWDSFreeBuf;
    client.FreeContext = NWDSFreeContext;
    client.ListContainer = KAVORINE_ListContainer;
    client.OpenDescriptor = OpenDescriptor;
    client.ReadDescriptor = ReadDescriptor;
    client.CloseDescriptor = CloseDescriptor;
    client.CloseStreamHandle = CloseStreamHandle;
    return true;
}
