// The entries that a server sent on one connection, as an LDAP client reads
// them from the bytes: each LDAP message framed as libldap frames what it
// reads, and each search result entry's DN and attributes taken with
// liblber's own calls, in the order and with the bounds that libldap takes
// them (its DN, then each attribute description with its values, inside the
// attribute list). What a client could take for an entry's values, never
// less: whether the client would have taken the message at all (its ID, the
// request that it answers) is not asked.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct SentEntry {
    std::string dn;
    std::vector<std::pair<std::string, std::vector<std::string>>> attributes;  // descriptions with their values
};

// One LDAP message taken from the front of the stream as libldap frames what
// it reads: its contents (the message ID's element and the rest), the stream
// left after it; the stream may hold no more of one (Incomplete), or bytes
// that libldap takes for no message (Broken).
enum class Framing { Message, Incomplete, Broken };
Framing NextLdapMessage(std::string_view& stream, std::string_view& contents);

// Appends the entries of the connection's bytes to `entries`.
void TakeSentEntries(std::string_view stream, std::vector<SentEntry>& entries);
