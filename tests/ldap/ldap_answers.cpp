/*
 * Builds LDAP answers from the inside out as byte strings: every element passes through Tlv, which
 * puts the tag and the length before contents that are already encoded. The response functions add
 * their operation's tag around either a common result body or a list of octet strings.
 */
#include "tests/ldap/ldap_answers.h"

namespace {

constexpr int kSequence = 0x30;
constexpr int kSet = 0x31;
constexpr int kEnumerated = 0x0A;

// resultCode, matchedDN, diagnosticMessage and the referral URLs, if any.
std::string LdapResult(int resultCode, const std::string& diagnostic, const std::vector<std::string>& referrals)
{
    // The code fills a single content byte: 80 becomes 0A 01 50. The matched DN is always empty.
    std::string result = Tlv(kEnumerated, std::string(1, static_cast<char>(resultCode))) + OctetString("")
                         + OctetString(diagnostic);
    // Without referrals the element is left out altogether, not sent empty.
    if (!referrals.empty()) {
        std::string urls;
        for (const std::string& url : referrals)
            urls += OctetString(url);
        result += Tlv(0xA3, urls);
    }
    return result;
}

}  // namespace

std::string Tlv(int tag, const std::string& contents)
{
    std::string element(1, static_cast<char>(tag));
    const std::size_t size = contents.size();
    if (size < 0x80) {
        element += static_cast<char>(size);
    } else {
        // The long form puts the count of length bytes, with the top bit set, before the length
        // itself, highest byte first: 300 is 0x12C, so the loop yields 01 2C and the element gets
        // 82 01 2C. Sizes up to 127 take the one byte above.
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

std::string ExtendedResponse(int resultCode)
{
    return Tlv(0x78, LdapResult(resultCode, "", {}));
}

std::string BindResponse(int resultCode)
{
    return Tlv(0x61, LdapResult(resultCode, "", {}));
}

std::string SearchResultDone(int resultCode, const std::string& diagnostic, const std::vector<std::string>& referrals)
{
    return Tlv(0x65, LdapResult(resultCode, diagnostic, referrals));
}

std::string SearchResultEntry(const std::string& dn, const EntryAttributes& attributes)
{
    std::string list;
    for (const auto& [description, values] : attributes) {
        std::string set;
        for (const std::string& value : values)
            set += OctetString(value);
        // Each attribute is a sequence of its description and the set of its values.
        list += Tlv(kSequence, OctetString(description) + Tlv(kSet, set));
    }
    return SearchResultEntryOfRawAttributes(dn, list);
}

std::string SearchResultEntryOfRawAttributes(const std::string& dn, const std::string& attributes)
{
    return Tlv(0x64, OctetString(dn) + Tlv(kSequence, attributes));
}

std::string SearchResultReference(const std::vector<std::string>& urls)
{
    std::string references;
    for (const std::string& url : urls)
        references += OctetString(url);
    return Tlv(0x73, references);
}
