// The statuses that nwclient answers with. 0 is success; the read's
// -603 is the one the program tells apart from the other failures.
#pragma once

#include <new>

#include "directory/client/client_operations.h"

inline constexpr NWStatus kClientSuccess = 0;
inline constexpr NWStatus kClientTreeUnavailable = -1;   // the tree file cannot be read or parsed
inline constexpr NWStatus kClientNotEnoughMemory = -301;
inline constexpr NWStatus kClientBadContext = -303;      // no such context handle
inline constexpr NWStatus kClientBufferFull = -304;      // the request holds no more names
inline constexpr NWStatus kClientBadSyntax = -306;       // not the syntax of the value at hand
inline constexpr NWStatus kClientBufferEmpty = -307;     // nothing more to take from the result
inline constexpr NWStatus kClientBadVerb = -308;         // buffer not prepared for this, or call out of order
inline constexpr NWStatus kClientBadBuffer = -322;       // no such buffer
inline constexpr NWStatus kClientNoSuchEntry = -601;     // no such object
inline constexpr NWStatus kClientNoSuchAttribute = kNoSuchAttribute;
inline constexpr NWStatus kClientIllegalName = -610;     // a name that cannot be read
inline constexpr NWStatus kClientSyntaxViolation = -613;  // a value that its attribute's syntax cannot give
inline constexpr NWStatus kClientTransportFailure = -625;  // no server, TLS failure, timeout, dropped connection
inline constexpr NWStatus kClientReferral = -626;  // the server refers the read to another, which is not followed
inline constexpr NWStatus kClientRemoteFailure = -635;   // any other failure that the server answers
inline constexpr NWStatus kClientInvalidRequest = -641;  // an argument the operation does not take
inline constexpr NWStatus kClientInsufficientBuffer = -649;  // one value larger than the result capacity
inline constexpr NWStatus kClientFailedAuthentication = -669;  // the bind was refused
inline constexpr NWStatus kClientNoAccess = -672;        // the server refuses for lack of rights

// Carries out an operation's work, which gives the operation's status. Memory
// that runs out gives kClientNotEnoughMemory: no exception leaves an operation,
// which its callers, the program and the client libraries' users, could not
// catch.
template <typename Work>
NWStatus Guarded(Work work) noexcept
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return kClientNotEnoughMemory;
    }
}
