// The binding on Windows: the NetWare client's own libraries, loaded at
// start-up, every operation looked up by its ordinal. The notes stream is read
// through the C runtime's descriptors over the stream's file handle.
#include "directory/client/binding.h"

#include <windows.h>

#include <io.h>

#include <cstdio>

#include "directory/client/win32_ordinals.h"

namespace {

// Returns the library, or nullptr after its line on standard output.
HMODULE LoadClientLibrary(const char* name)
{
    const HMODULE library = LoadLibraryA(name);
    if (library == nullptr) {
        const unsigned error = static_cast<unsigned>(GetLastError());
        std::printf("\nCannot load %s (error %u). KAVORINE needs the NetWare client.", name, error);
    }
    return library;
}

// Looks one operation up by its ordinal. Returns false after its line on
// standard output.
template <typename Operation>
bool BindOrdinal(HMODULE library, const char* name, unsigned short ordinal, Operation& operation)
{
    const FARPROC address = GetProcAddress(library, MAKEINTRESOURCEA(ordinal));
    if (address == nullptr) {
        std::printf("\nCannot find ordinal %u in %s. KAVORINE needs the NetWare client.", ordinal, name);
        return false;
    }
    // Through the generic function pointer type, which converts to any other.
    operation = reinterpret_cast<Operation>(reinterpret_cast<void (*)()>(address));
    return true;
}

bool BindCalwin32(ClientOperations& client)
{
    using namespace calwin32;
    const HMODULE library = LoadClientLibrary(kLibrary);
    return library != nullptr && BindOrdinal(library, kLibrary, NWCallsInit, client.NWCallsInit);
}

bool BindLocwin32(ClientOperations& client)
{
    using namespace locwin32;
    const HMODULE library = LoadClientLibrary(kLibrary);
    return library != nullptr && BindOrdinal(library, kLibrary, QueryLocale, client.QueryLocale)
        && BindOrdinal(library, kLibrary, NWInitUnicodeTables, client.NWInitUnicodeTables)
        && BindOrdinal(library, kLibrary, FreeUnicodeTables, client.FreeUnicodeTables);
}

bool BindNetwin32(ClientOperations& client)
{
    using namespace netwin32;
    const HMODULE library = LoadClientLibrary(kLibrary);
    if (library != nullptr) {
        // Only the project's own client lists a container, by a name of its
        // own; the NetWare client has no such export.
        const FARPROC list = GetProcAddress(library, ListContainer);
        client.ListContainer = reinterpret_cast<decltype(client.ListContainer)>(reinterpret_cast<void (*)()>(list));
    }
    return library != nullptr
        && BindOrdinal(library, kLibrary, NWDSCreateContextHandle, client.NWDSCreateContextHandle)
        && BindOrdinal(library, kLibrary, NWDSAllocBuf, client.NWDSAllocBuf)
        && BindOrdinal(library, kLibrary, NWDSInitBuf, client.NWDSInitBuf)
        && BindOrdinal(library, kLibrary, NWDSPutAttrName, client.NWDSPutAttrName)
        && BindOrdinal(library, kLibrary, NWDSRead, client.NWDSRead)
        && BindOrdinal(library, kLibrary, NWDSGetAttrCount, client.NWDSGetAttrCount)
        && BindOrdinal(library, kLibrary, NWDSGetAttrName, client.NWDSGetAttrName)
        && BindOrdinal(library, kLibrary, NWDSComputeAttrValSize, client.NWDSComputeAttrValSize)
        && BindOrdinal(library, kLibrary, NWDSGetAttrVal, client.NWDSGetAttrVal)
        && BindOrdinal(library, kLibrary, OpenStream, client.OpenStream)
        && BindOrdinal(library, kLibrary, FreeBuffer, client.FreeBuffer)
        && BindOrdinal(library, kLibrary, FreeContext, client.FreeContext);
}

// A descriptor opened without flags reads untranslated: no line-end
// conversion, no end-of-file character.
int OpenDescriptor(NWStreamHandle handle)
{
    return _open_osfhandle(handle, 0);
}

int ReadDescriptor(int descriptor, void* buffer, unsigned count)
{
    return _read(descriptor, buffer, count);
}

void CloseDescriptor(int descriptor)
{
    _close(descriptor);
}

void CloseStreamHandle(NWStreamHandle handle)
{
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace

bool BindClientOperations(ClientOperations& client)
{
    // A missing library is reported by the program itself, never by a dialog
    // of the loader.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    if (!BindCalwin32(client) || !BindLocwin32(client) || !BindNetwin32(client))
        return false;
    client.OpenDescriptor = OpenDescriptor;
    client.ReadDescriptor = ReadDescriptor;
    client.CloseDescriptor = CloseDescriptor;
    client.CloseStreamHandle = CloseStreamHandle;
    return true;
}
