// The lengths that the server's LDAP messages announce, taken as their bytes
// pass on the connection, under libldap's own reading of them. libldap
// refuses a message longer than its bound (the socket buffer's largest
// incoming message) with the same error, ERANGE, as one whose start it
// cannot read as a message (a length of 0 or of more than four bytes, a tag
// of eight bytes, a message shorter than any LDAP message): the lengths tell
// the two apart. What is written on the connection is wiped from libldap's
// buffer once it has been written.
#pragma once

#include <lber.h>

#include <cstddef>
#include <cstdint>

class MessageFraming {
public:
    // From now on, what the connection of this socket buffer carries (a new
    // connection: what came before is forgotten).
    void Watch(Sockbuf* socketBuffer);

    // The longest length that a message announced on the connection.
    std::uint64_t LongestAnnounced() const { return longest_; }

    // The bytes that the connection gave, in their order.
    void Take(const unsigned char* bytes, std::size_t size);

private:
    enum class Step { Tag, MoreTag, Length, LengthBytes, Contents, Unreadable };
    void Announce();

    Step step_ = Step::Tag;
    std::size_t lengthBytes_ = 0;  // still to come
    std::uint64_t length_ = 0;
    std::uint64_t left_ = 0;  // of the contents
    std::uint64_t longest_ = 0;
};
