// nwclient: every NetWare client operation that KAVORINE uses, carried
// out against a directory tree read from a JSON file or kept by an LDAP server.
//
// The tree is named by the environment setting NWHOST_TREE: a JSON tree file,
// or an ldap://, ldaps:// or ldapi:// URL; without it the client serves the
// sample tree built into the program. NWCallsInit opens the tree; a file that
// cannot be read or parsed, or a URL or setting that is not sound, makes it
// fail, after one line on standard error that says what is wrong. An LDAP
// server is first reached by the first NWDSRead.
//
// The operations have C linkage and the client libraries' calling convention,
// so that the same functions can be exported from client libraries.
#pragma once

#include <cstdint>

#include "directory/client/client_operations.h"

// The environment setting that names the tree.
inline constexpr const char* kTreeFileSetting = "NWHOST_TREE";

extern "C" {

// CALWIN32
NWStatus NWAPI NWCallsInit(void* reserved1, void* reserved2);

// LOCWIN32
NWStatus NWAPI NWLlocaleconv(LocaleRecord* record);
NWStatus NWAPI NWInitUnicodeTables(std::int32_t codePage, std::int32_t country);
NWStatus NWAPI NWFreeUnicodeTables();

// NETWIN32
NWStatus NWAPI NWDSCreateContextHandle(NWContextHandle* context);
NWStatus NWAPI NWDSFreeContext(NWContextHandle context);
NWStatus NWAPI NWDSAllocBuf(std::uint32_t size, NWBuffer* buffer);
NWStatus NWAPI NWDSInitBuf(NWContextHandle context, std::uint32_t operation, NWBuffer buffer);
NWStatus NWAPI NWDSPutAttrName(NWContextHandle context, NWBuffer request, const char* attributeName);
NWStatus NWAPI NWDSFreeBuf(NWBuffer buffer);
NWStatus NWAPI NWDSRead(NWContextHandle context, const char* objectName, std::uint32_t infoType,
                        std::uint32_t allAttributes, NWBuffer request, std::int32_t* iterationValue,
                        NWBuffer result);
NWStatus NWAPI NWDSGetAttrCount(NWContextHandle context, NWBuffer result, std::uint32_t* count);
NWStatus NWAPI NWDSGetAttrName(NWContextHandle context, NWBuffer result, char* name, std::uint32_t* valueCount,
                               std::uint32_t* syntaxId);
NWStatus NWAPI NWDSComputeAttrValSize(NWContextHandle context, NWBuffer result, std::uint32_t syntaxId,
                                      std::uint32_t* size);
NWStatus NWAPI NWDSGetAttrVal(NWContextHandle context, NWBuffer result, std::uint32_t syntaxId, void* value);
NWStatus NWAPI NWDSOpenStream(NWContextHandle context, const char* objectName, const char* attributeName,
                              std::uint32_t mode, NWStreamHandle* handle);
// The project's own: the Application objects of a container (see
// ClientOperations::ListContainer).
NWStatus NWAPI KAVORINE_ListContainer(NWContextHandle context, const char* containerName, NWBuffer request,
                                      std::int32_t* iterationHandle, char* objectName);

}  // extern "C"
