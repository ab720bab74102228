// What the files of the session over WLDAP32 share: the connection and
// the words of its failures, the bounded wait for an answer, and what a read
// and a listing both take from an answer.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "nwclient/ldap/attribute_names.h"
#include "nwclient/ldap/wldap32/bounded_call_win32.h"
#include "nwclient/ldap/wldap32/system_libraries_win32.h"

// One connection and what its calls share with the thread that makes them.
// A thread whose time was up keeps it alive on its own.
struct WldapConnection {
    const Wldap32* wldap32 = nullptr;
    const Crypt32* crypt32 = nullptr;  // where the certificate is checked
    LDAP* ldap = nullptr;
    std::wstring host;
    std::string certificateProblem;  // why the check refused the certificate
    // Set by the check alone, when it accepted this connection's certificate:
    // a checked connection carries nothing before then.
    std::atomic<bool> certificateAccepted{false};
    std::string bindDoing;  // "bind as DN", the bind's step
    std::atomic<const char*> doing{"connection"};
    LdapNames names = RuleNames();  // of the server that it reached

    ~WldapConnection();
};

// WLDAP32's words for the result, with the server's own where it gave any.
std::string Words(const Wldap32& wldap32, LDAP* ldap, ULONG result);

// What a failed step of a connection whose certificate may have been
// checked reports: the check's words where it refused the certificate, else
// WLDAP32's.
std::string FailureWords(const WldapConnection& connection, ULONG result);

// A bound in whole seconds, one at least, as WLDAP32 takes it.
l_timeval Timeval(std::chrono::milliseconds bound);

// The connection's last result code (LDAP_OPT_ERROR_NUMBER), after a call
// that failed without one. Wine's WLDAP32 gives libldap's own codes of the
// client's failures there, -1 (the server down) to -17, which Windows' are
// in the same order from 0x51 on.
ULONG LastResult(const Wldap32& wldap32, LDAP* ldap);

// What ldap_result gave back: the answer's type (0 for none in time,
// kResultFailed for a failure), the connection's result code after a
// failure, and the message.
constexpr ULONG kResultFailed = static_cast<ULONG>(-1);
struct TakenResult {
    ULONG type = 0;
    ULONG error = LDAP_SUCCESS;
    LDAPMessage* message = nullptr;
};

// Waits for the answer to the message `id` on the connection (all of it, or
// its next message: `all`) within `limit`, on the bounded thread, which is
// given a second more; what came is in `taken` where the wait ended. The
// thread keeps the connection while it waits.
Bounded WaitForResult(const std::shared_ptr<WldapConnection>& connection, ULONG id, ULONG all,
                      std::chrono::milliseconds limit, TakenResult& taken);

// The URLs that the answer refers the search to: its continuation
// references' and its result's.
std::string ReferredUrls(const Wldap32& wldap32, LDAP* ldap, LDAPMessage* answer);
