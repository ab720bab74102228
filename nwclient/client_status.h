// The statuses that the host client answers with. 0 is success; the read's
// -603 is the one the program tells apart from the other failures.
#pragma once

#include <new>

#include "directory/client/client_operations.h"

inline constexpr NWStatus kHostSuccess = 0;
inline constexpr NWStatus kHostTreeUnavailable = -1;   // the tree file cannot be read or parsed
inline constexpr NWStatus kHostNotEnoughMemory = -301;
inline constexpr NWStatus kHostBadContext = -303;      // no such context handle
inline constexpr NWStatus kHostBufferFull = -304;      // the request holds no more names
inline constexpr NWStatus kHostBadSyntax = -306;       // not the syntax of the value at hand
inline constexpr NWStatus kHostBufferEmpty = -307;     // nothing more to take from the result
inline constexpr NWStatus kHostBadVerb = -308;         // buffer not prepared for this, or call out of order
inline constexpr NWStatus kHostBadBuffer = -322;       // no such buffer
inline constexpr NWStatus kHostNoSuchEntry = -601;     // no such object
inline constexpr NWStatus kHostNoSuchAttribute = kNoSuchAttribute;
inline constexpr NWStatus kHostIllegalName = -610;     // a name that cannot be read
inline constexpr NWStatus kHostSyntaxViolation = -613;  // a value that its attribute's syntax cannot give
inline constexpr NWStatus kHostTransportFailure = -625;  // no server, TLS failure, timeout, dropped connection
inline constexpr NWStatus kHostReferral = -626;  // the server refers the read to another, which is not followed
inline constexpr NWStatus kHostRemoteFailure = -635;   // any other failure that the server answers
inline constexpr NWStatus kHostInvalidRequest = -641;  // an argument the operation does not take
inline constexpr NWStatus kHostInsufficientBuffer = -649;  // one value larger than the result capacity
inline constexpr NWStatus kHostFailedAuthentication = -669;  // the bind was refused
inline constexpr NWStatus kHostNoAccess = -672;        // the server refuses for lack of rights

// Carries out an operation's work, which gives the operation's status. Memory
// that runs out gives kHostNotEnoughMemory: no exception leaves an operation,
// which its callers, the program and the client libraries' users, could not
// catch.
template <typename Work>
NWStatus Guarded(Work work) noexcept
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return kHostNotEnoughMemory;
    }
}
