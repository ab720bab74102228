// The BER of the few LDAP protocol operations that the stand-in servers
// answer with (RFC 4511), and of the pieces that a test or a fuzz target puts
// together into answers that no sound server sends. Each is the operation
// alone; the server wraps it in an LDAP message with the ID of the request it
// answers (LdapMessage). And the reading of the client's requests, as a
// server takes them.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The protocol operations' tags.
inline constexpr int kBindRequest = 0x60;
inline constexpr int kUnbindRequest = 0x42;
inline constexpr int kSearchRequest = 0x63;
inline constexpr int kExtendedRequest = 0x77;
inline constexpr int kAbandonRequest = 0x50;

inline constexpr int kResultSuccess = 0;
inline constexpr int kResultReferral = 10;
inline constexpr int kResultAdminLimitExceeded = 11;
inline constexpr int kResultOther = 80;

// One element: its tag, its length in the definite form, its contents.
std::string Tlv(int tag, const std::string& contents);
std::string OctetString(const std::string& bytes);
// An INTEGER or ENUMERATED (by the tag) of the value, in two's complement.
std::string Integer(int tag, long long value);

// An operation of the LDAPResult's fields, by its tag (0x61 BindResponse,
// 0x65 SearchResultDone, 0x78 ExtendedResponse, ...).
std::string ResultOperation(int tag, int resultCode, const std::string& matched = "",
                            const std::string& diagnostic = "", const std::vector<std::string>& referrals = {});

// The answer to a StartTLS request, and to a bind, with that result code.
std::string ExtendedResponse(int resultCode);
std::string BindResponse(int resultCode);

// The end of a search's answer, with the server's diagnostic message and,
// for a referral, the URLs it refers to.
std::string SearchResultDone(int resultCode, const std::string& diagnostic = "",
                             const std::vector<std::string>& referrals = {});

// An entry: its DN and each attribute description with its values.
using EntryAttributes = std::vector<std::pair<std::string, std::vector<std::string>>>;
std::string SearchResultEntry(const std::string& dn, const EntryAttributes& attributes);
// An entry whose attribute list is these bytes as they stand (the contents
// of the attributes' SEQUENCE).
std::string SearchResultEntryOfRawAttributes(const std::string& dn, const std::string& attributes);

// A search continuation reference to these URLs.
std::string SearchResultReference(const std::vector<std::string>& urls);

// An LDAP message of the operation, with the messageID's whole element, and
// these controls (Control), if any.
std::string LdapMessage(const std::string& id, const std::string& operation, const std::string& controls = "");

// A control of an LDAP message.
std::string Control(const std::string& type, bool critical, const std::optional<std::string>& value);
// The value of the paged results control (1.2.840.113556.1.4.319).
std::string PagedResultsValue(int sizeEstimate, const std::string& cookie);

// One LDAP message that a client sent, as a server takes it.
struct LdapRequest {
    std::string id;  // the messageID's whole element
    int operation;   // the protocol operation's tag
    bool ofRootDse = false;  // a search whose base is the root DSE ("")
};

// Reads one LDAP message of a client through `read`, which fills the bytes
// given or returns false; nothing when the client sent none that reads as one.
std::optional<LdapRequest> ReadLdapRequest(const std::function<bool(char*, std::size_t)>& read);
