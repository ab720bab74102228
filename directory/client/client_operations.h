// The NetWare client operations that KAVORINE uses, as one record of function
// pointers. The rest of the program reaches the client only through this
// record; a binding fills it at start-up (the real client libraries by ordinal
// on Windows, nwclient on other systems, a scripted fake in the tests).
#pragma once

#include <cstdint>

// The client libraries for Win32 use the standard Win32 calling convention.
#if defined(_WIN32)
#define NWAPI __stdcall
#else
#define NWAPI
#endif

using NWStatus = std::int32_t;         // 0 for success
using NWContextHandle = std::uint32_t;  // opaque, only stored and passed back
using NWBuffer = std::uint32_t;         // opaque, only stored and passed back
using NWStreamHandle = std::intptr_t;   // an operating-system file handle

// What the client answers on a read of an object that holds none of the
// requested attributes.
inline constexpr NWStatus kNoSuchAttribute = -603;
// The client reaches no server: none to be had, or the connection lost and not
// made again.
inline constexpr NWStatus kTransportFailure = -625;

// The iteration value of a read that holds nothing back.
inline constexpr std::int32_t kNoMoreIterations = -1;

// An object name with its zero.
inline constexpr std::uint32_t kObjectNameSize = 260;
// A listed object whose name does not fit in kObjectNameSize bytes.
inline constexpr NWStatus kListedNameTooLong = -649;
// What begins the container name of a listing of the container's subtree.
inline constexpr const char* kSubtreeListing = "*.";
// A listed object that has no name the client can give.
inline constexpr NWStatus kListedNameUnreadable = -610;

inline constexpr std::uint32_t kReadBufferSize = 4096;
inline constexpr std::uint32_t kReadOperation = 3;       // NWDSInitBuf
inline constexpr std::uint32_t kNamesAndValues = 1;      // NWDSRead information type
inline constexpr std::uint32_t kRequestedOnly = 0;       // NWDSRead all-attributes flag
inline constexpr std::uint32_t kStreamReadMode = 1;      // stream open mode
inline constexpr std::uint32_t kAttributeNameSize = 260;  // name area of NWDSGetAttrName

// Filled by the locale query; the two values at bytes 60 and 56 go to
// NWInitUnicodeTables.
struct LocaleRecord {
    unsigned char bytes[128];
};
inline constexpr unsigned kLocaleFirstValueOffset = 60;
inline constexpr unsigned kLocaleSecondValueOffset = 56;

// What the client writes at the start of a counted-string value block: the
// length of the value's bytes and where they stand.
struct CountedStringRecord {
    std::uint32_t length;
    const unsigned char* data;
};

struct ClientOperations {
    // CALWIN32
    NWStatus(NWAPI* NWCallsInit)(void* reserved1, void* reserved2);

    // LOCWIN32
    NWStatus(NWAPI* QueryLocale)(LocaleRecord* record);
    NWStatus(NWAPI* NWInitUnicodeTables)(std::int32_t first, std::int32_t second);
    NWStatus(NWAPI* FreeUnicodeTables)();

    // NETWIN32
    NWStatus(NWAPI* NWDSCreateContextHandle)(NWContextHandle* context);
    NWStatus(NWAPI* NWDSAllocBuf)(std::uint32_t size, NWBuffer* buffer);
    NWStatus(NWAPI* NWDSInitBuf)(NWContextHandle context, std::uint32_t operation, NWBuffer buffer);
    NWStatus(NWAPI* NWDSPutAttrName)(NWContextHandle context, NWBuffer request, const char* attributeName);
    NWStatus(NWAPI* NWDSRead)(NWContextHandle context, const char* objectName, std::uint32_t infoType,
                              std::uint32_t allAttributes, NWBuffer request, std::int32_t* iterationValue,
                              NWBuffer result);
    NWStatus(NWAPI* NWDSGetAttrCount)(NWContextHandle context, NWBuffer result, std::uint32_t* count);
    NWStatus(NWAPI* NWDSGetAttrName)(NWContextHandle context, NWBuffer result, char* name,
                                     std::uint32_t* valueCount, std::uint32_t* syntaxId);
    NWStatus(NWAPI* NWDSComputeAttrValSize)(NWContextHandle context, NWBuffer result, std::uint32_t syntaxId,
                                            std::uint32_t* size);
    NWStatus(NWAPI* NWDSGetAttrVal)(NWContextHandle context, NWBuffer result, std::uint32_t syntaxId,
                                    void* value);
    NWStatus(NWAPI* OpenStream)(NWContextHandle context, const char* objectName, const char* attributeName,
                                std::uint32_t mode, NWStreamHandle* handle);
    NWStatus(NWAPI* FreeBuffer)(NWBuffer buffer);
    NWStatus(NWAPI* FreeContext)(NWContextHandle context);

    // The Application objects directly in a container, one complete name a
    // call; an operation of the project's own client alone, null where the
    // client has none. A call with *iterationHandle == kNoMoreIterations lists
    // the container, with the values of the request buffer's attributes, so
    // that the reads of its objects that follow cost no further round trip.
    // Each call that succeeds writes the next object's name (with its zero, at
    // most kObjectNameSize bytes) to `objectName` and sets *iterationHandle
    // for the next call; once no object is left (at once for an empty
    // container), it writes an empty name and sets kNoMoreIterations. The
    // objects come as the client's source gives them, one a call, so that a
    // listing that fails part way gives its status after the objects before
    // it. kListedNameTooLong is an object whose name does
    // not fit, kListedNameUnreadable one that has no name the client can give:
    // each is passed over, and the listing goes on. A container name that
    // begins with kSubtreeListing lists the subtree of the container whose
    // name follows it: the Application objects at any depth below it.
    NWStatus(NWAPI* ListContainer)(NWContextHandle context, const char* containerName, NWBuffer request,
                                   std::int32_t* iterationHandle, char* objectName);

    // The notes stream is read through a file descriptor over the stream's
    // operating-system handle, untranslated, and closed with its handle. These
    // come from the platform's C runtime, not from the client libraries.
    int (*OpenDescriptor)(NWStreamHandle handle);  // -1 when it cannot
    int (*ReadDescriptor)(int descriptor, void* buffer, unsigned count);  // bytes, 0 at the end, -1
    void (*CloseDescriptor)(int descriptor);  // also closes the handle
    void (*CloseStreamHandle)(NWStreamHandle handle);  // for a handle that got no descriptor
};
