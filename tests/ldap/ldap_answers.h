// The BER of the few LDAP protocol operations that the stand-in server
// answers with (RFC 4511), and of the pieces that a test puts together into
// answers that no sound server sends. Each is the operation alone; the server
// wraps it in an LDAP message with the ID of the request it answers.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The protocol operations' tags.
inline constexpr int kBindRequest = 0x60;
inline constexpr int kUnbindRequest = 0x42;
inline constexpr int kSearchRequest = 0x63;
inline constexpr int kExtendedRequest = 0x77;

inline constexpr int kResultSuccess = 0;
inline constexpr int kResultReferral = 10;
inline constexpr int kResultOther = 80;

// One element: its tag, its length in the definite form, its contents.
std::string Tlv(int tag, const std::string& contents);
std::string OctetString(const std::string& bytes);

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
