/*
 * Cuts a byte stream into LDAP messages and reads the search result entries out of them.
 * TakeSentEntries asks NextLdapMessage for one message after another until the stream is
 * incomplete or broken, and EntryOf decodes the contents of each with liblber. The framing gives
 * views into the stream, while an entry holds copies.
 */
#include "fuzz/sent_entries.h"

#include <lber.h>
#include <ldap.h>

#include <cstddef>
#include <memory>
#include <optional>

namespace {

struct BerFree {
    void operator()(BerElement* ber) const { ber_free(ber, 1); }
};

std::string Bytes(const berval& value)
{
    return value.bv_val != nullptr ? std::string(value.bv_val, value.bv_len) : std::string();
}

// The entry in the message's contents, as ldap_get_dn_ber and
// ldap_get_attribute_ber read it; nothing for a message of another operation
// or one whose DN cannot be read.
std::optional<SentEntry> EntryOf(std::string_view contents)
{
    berval bytes{static_cast<ber_len_t>(contents.size()), const_cast<char*>(contents.data())};
    const std::unique_ptr<BerElement, BerFree> ber(ber_init(&bytes));
    if (!ber)
        return std::nullopt;
    ber_int_t id = 0;
    ber_len_t length = 0;
    if (ber_get_int(ber.get(), &id) == LBER_ERROR || ber_peek_tag(ber.get(), &length) != LDAP_RES_SEARCH_ENTRY)
        return std::nullopt;
    berval dn{};
    ber_len_t attributesLength = 0;
    // The m points dn into the BerElement's own buffer, so Bytes must copy it before that is
    // freed; the l gives the length of the attribute list.
    if (ber_scanf(ber.get(), "{ml{", &dn, &attributesLength) == LBER_ERROR)  // }}
        return std::nullopt;
    SentEntry entry;
    entry.dn = Bytes(dn);
    // Ends the reading at the attribute list, so that controls after it in the message are not
    // taken for attributes.
    if (ber_set_option(ber.get(), LBER_OPT_REMAINING_BYTES, &attributesLength) != LBER_OPT_SUCCESS)
        return entry;
    for (;;) {
        ber_len_t remaining = 0;
        if (ber_get_option(ber.get(), LBER_OPT_REMAINING_BYTES, &remaining) != LBER_OPT_SUCCESS || remaining == 0)
            return entry;
        berval description{};
        berval* values = nullptr;
        ber_len_t size = sizeof(berval);
        // The M allocates the array of values but not their bytes, so one ber_memfree releases it,
        // also after a failed read. Attributes read before the failure stay in the entry.
        if (ber_scanf(ber.get(), "{mM}", &description, &values, &size, static_cast<ber_len_t>(0)) == LBER_ERROR) {
            ber_memfree(values);
            return entry;
        }
        auto& attribute = entry.attributes.emplace_back(Bytes(description), std::vector<std::string>{});
        for (const berval* value = values; value != nullptr && value->bv_val != nullptr; ++value)
            attribute.second.push_back(Bytes(*value));
        ber_memfree(values);
    }
}

}  // namespace

// As liblber's ber_get_next reads one element from a stream: a tag of up to
// sizeof(ber_tag_t) bytes, a length of at most 4 bytes after its first, not
// 0; then the contents.
Framing NextLdapMessage(std::string_view& stream, std::string_view& contents)
{
    std::size_t at = 0;
    const auto byte = [&stream](std::size_t index) { return static_cast<unsigned char>(stream[index]); };
    if (at == stream.size())
        return Framing::Incomplete;
    if ((byte(at++) & 0x1F) == 0x1F) {
        // Low five bits all set mean a longer tag, whose bytes go on while their high bit is set;
        // more counts the tag bytes read so far.
        for (std::size_t more = 1;; ++more) {
            if (at == stream.size())
                return Framing::Incomplete;
            if (more == sizeof(ber_tag_t))
                return Framing::Broken;
            if ((byte(at++) & 0x80) == 0)
                break;
        }
    }
    if (at == stream.size())
        return Framing::Incomplete;
    std::size_t length = byte(at++);
    // With the high bit set, the low seven count the length bytes: 82 01 00 gives 1 << 8 | 0 =
    // 256. A first byte of 80 gives length 0, which is refused below.
    if (length & 0x80) {
        const std::size_t octets = length & 0x7F;
        if (octets > 4)
            return Framing::Broken;
        if (stream.size() - at < octets)
            return Framing::Incomplete;
        length = 0;
        for (std::size_t octet = 0; octet < octets; ++octet)
            length = length << 8 | byte(at++);
    }
    if (length == 0)
        return Framing::Broken;
    if (stream.size() - at < length)
        return Framing::Incomplete;
    // Only a whole message moves the stream; on the other results both views stay as they were.
    contents = stream.substr(at, length);
    stream.remove_prefix(at + length);
    return Framing::Message;
}

// The stream is taken by value, so the caller's view does not move, and entries are added after
// those already there.
void TakeSentEntries(std::string_view stream, std::vector<SentEntry>& entries)
{
    std::string_view contents;
    while (NextLdapMessage(stream, contents) == Framing::Message) {
        if (std::optional<SentEntry> entry = EntryOf(contents))
            entries.push_back(std::move(*entry));
    }
}
