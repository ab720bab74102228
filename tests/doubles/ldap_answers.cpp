/*
 * Puts LDAP answers together as BER byte strings and takes client requests apart. Answers are
 * built from the inside out: Tlv writes a length from contents that are already complete, and the
 * larger builders join such elements and wrap them again. A request's message ID is kept as its
 * whole element, so it can go into LdapMessage unchanged to make an answer match its request.
 */
#include "tests/doubles/ldap_answers.h"

namespace {

constexpr int kSequence = 0x30;
constexpr int kSet = 0x31;
constexpr int kEnumerated = 0x0A;

// resultCode, matchedDN, diagnosticMessage and the referral URLs, if any.
std::string LdapResult(int resultCode, const std::string& matched, const std::string& diagnostic,
                       const std::vector<std::string>& referrals)
{
    // These three fields are present in every result; an empty text is still written, as 04 00.
    std::string result = Integer(kEnumerated, resultCode) + OctetString(matched) + OctetString(diagnostic);
    // The referral field is optional, so without URLs it is left out altogether rather than
    // written empty.
    if (!referrals.empty()) {
        std::string urls;
        for (const std::string& url : referrals)
            urls += OctetString(url);
        result += Tlv(0xA3, urls);
    }
    return result;
}

}  // namespace

// Sizes below 128 take one length byte. Larger ones take a byte of 0x80 plus the count of length
// bytes, then the size, highest byte first: 300 is 0x012C and becomes 82 01 2C.
std::string Tlv(int tag, const std::string& contents)
{
    std::string element(1, static_cast<char>(tag));
    const std::size_t size = contents.size();
    if (size < 0x80) {
        element += static_cast<char>(size);
    } else {
        std::string length;
        for (std::size_t rest = size; rest != 0; rest >>= 8)
            length.insert(length.begin(), static_cast<char>(rest & 0xFF));
        element += static_cast<char>(0x80 | length.size());
        element += length;
    }
    return element + contents;
}

std::string OctetString(const std::string& bytes)
{
    return Tlv(0x04, bytes);
}

std::string Integer(int tag, long long value)
{
    // Two's complement in as few bytes as keep the sign.
    std::string bytes;
    // Takes the lowest byte each time and stops once the rest is only sign and the top bit written
    // agrees with it. So 127 is 7F, but 128 needs 00 80, as 80 alone would read as -128; -129
    // becomes FF 7F. Zero still gives one byte.
    for (;;) {
        bytes.insert(bytes.begin(), static_cast<char>(value & 0xFF));
        const long long rest = value >> 8;
        const bool signKept = (rest == 0 && (value & 0x80) == 0) || (rest == -1 && (value & 0x80) != 0);
        if (signKept)
            break;
        value = rest;
    }
    return Tlv(tag, bytes);
}

std::string ResultOperation(int tag, int resultCode, const std::string& matched, const std::string& diagnostic,
                            const std::vector<std::string>& referrals)
{
    return Tlv(tag, LdapResult(resultCode, matched, diagnostic, referrals));
}

std::string ExtendedResponse(int resultCode)
{
    return ResultOperation(0x78, resultCode);
}

std::string BindResponse(int resultCode)
{
    return ResultOperation(0x61, resultCode);
}

std::string SearchResultDone(int resultCode, const std::string& diagnostic, const std::vector<std::string>& referrals)
{
    // The empty text fills the matched DN, which has to stand before the diagnostic message.
    return ResultOperation(0x65, resultCode, "", diagnostic, referrals);
}

// Each attribute becomes a sequence of its description and a set of its values, in the order given
// and with duplicates kept. An attribute without values gets an empty set, 31 00.
std::string SearchResultEntry(const std::string& dn, const EntryAttributes& attributes)
{
    std::string list;
    for (const auto& [description, values] : attributes) {
        std::string set;
        for (const std::string& value : values)
            set += OctetString(value);
        list += Tlv(kSequence, OctetString(description) + Tlv(kSet, set));
    }
    return SearchResultEntryOfRawAttributes(dn, list);
}

// Adds just the outer layers, whose lengths are right for whatever bytes are passed, so a
// malformed list sits in a well-formed entry.
std::string SearchResultEntryOfRawAttributes(const std::string& dn, const std::string& attributes)
{
    return Tlv(0x64, OctetString(dn) + Tlv(kSequence, attributes));
}

std::string SearchResultReference(const std::vector<std::string>& urls)
{
    std::string references;
    for (const std::string& url : urls)
        references += OctetString(url);
    // The URLs stand directly under the operation's tag, which takes the place of a sequence tag.
    return Tlv(0x73, references);
}

// Several controls are passed as their elements joined together; with none, the controls field is
// left out.
std::string LdapMessage(const std::string& id, const std::string& operation, const std::string& controls)
{
    return Tlv(kSequence, id + operation + (controls.empty() ? "" : Tlv(0xA0, controls)));
}

// Criticality is written only when true, since false is the default. No value leaves the field
// out, while an empty value is written as 04 00.
std::string Control(const std::string& type, bool critical, const std::optional<std::string>& value)
{
    return Tlv(kSequence, OctetString(type) + (critical ? Tlv(0x01, "\xFF") : "")
                              + (value ? OctetString(*value) : ""));
}

// Gives the bare sequence, which Control then wraps in an octet string when it is passed as the
// value.
std::string PagedResultsValue(int sizeEstimate, const std::string& cookie)
{
    return Tlv(kSequence, Integer(0x02, sizeEstimate) + OctetString(cookie));
}

// Asks for the header, the length bytes and the contents by their exact sizes, so nothing after
// this message is consumed.
std::optional<LdapRequest> ReadLdapRequest(const std::function<bool(char*, std::size_t)>& read)
{
    std::string header(2, '\0');
    if (!read(header.data(), header.size()))
        return std::nullopt;
    std::size_t size = static_cast<unsigned char>(header[1]);
    // In the long form the low seven bits count the length bytes that follow. A count of 0, the
    // indefinite form, and counts above 4 are refused before anything more is read.
    if (size & 0x80) {
        std::string length(size & 0x7F, '\0');
        if (length.empty() || length.size() > 4 || !read(length.data(), length.size()))
            return std::nullopt;
        size = 0;
        for (const char byte : length)
            size = size << 8 | static_cast<unsigned char>(byte);
    }
    std::string contents(size, '\0');
    if (!read(contents.data(), contents.size()) || contents.size() < 3 || contents[0] != 0x02)
        return std::nullopt;
    // Covers the ID's tag, its length byte and its value: 02 05 with a one-byte length, as in 02
    // 01 05, gives 3, and the operation's tag is at index 3.
    const std::size_t idSize = 2 + static_cast<unsigned char>(contents[1]);
    if (contents.size() <= idSize)
        return std::nullopt;
    LdapRequest request{contents.substr(0, idSize), static_cast<unsigned char>(contents[idSize])};
    // A search request's first element is its base, an OCTET STRING.
    std::size_t base = idSize + 2;
    // A long-form length pushes the base further on: after a three-byte ID, 63 81 90 moves it from
    // index 5 to 6.
    if (base <= contents.size() && (static_cast<unsigned char>(contents[idSize + 1]) & 0x80) != 0)
        base += static_cast<unsigned char>(contents[idSize + 1]) & 0x7F;
    // 04 00 is an empty octet string. The explicit size of 2 keeps the zero byte, at which a plain
    // literal would end.
    request.ofRootDse = request.operation == 0x63 && contents.compare(base, 2, std::string("\x04\x00", 2)) == 0;
    return request;
}
