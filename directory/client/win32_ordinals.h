// The ordinals by which the NetWare client for Win32 exports the operations
// that KAVORINE uses, one list per library.
#pragma once

namespace calwin32 {
inline constexpr const char* kLibrary = "CALWIN32.DLL";
inline constexpr unsigned short NWCallsInit = 377;
}  // namespace calwin32

namespace locwin32 {
inline constexpr const char* kLibrary = "LOCWIN32.DLL";
inline constexpr unsigned short QueryLocale = 1;
inline constexpr unsigned short FreeUnicodeTables = 58;
inline constexpr unsigned short NWInitUnicodeTables = 63;
}  // namespace locwin32

namespace netwin32 {
inline constexpr const char* kLibrary = "NETWIN32.DLL";
inline constexpr unsigned short FreeContext = 1002;
inline constexpr unsigned short NWDSInitBuf = 1005;
inline constexpr unsigned short NWDSAllocBuf = 1006;
inline constexpr unsigned short FreeBuffer = 1007;
inline constexpr unsigned short NWDSGetAttrCount = 1008;
inline constexpr unsigned short NWDSGetAttrName = 1013;
inline constexpr unsigned short NWDSPutAttrName = 1015;
inline constexpr unsigned short NWDSGetAttrVal = 1022;
inline constexpr unsigned short NWDSRead = 1028;
inline constexpr unsigned short NWDSComputeAttrValSize = 1047;
inline constexpr unsigned short OpenStream = 1056;
inline constexpr unsigned short NWDSCreateContextHandle = 1160;
// Exported by name, by the project's own NETWIN32.DLL alone.
inline constexpr const char* ListContainer = "KAVORINE_ListContainer";
}  // namespace netwin32
