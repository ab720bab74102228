/*
 * Compares distinguished names RDN by RDN, ignoring letter case and insignificant spaces. SameDn
 * parses two texts first, while IsDirectlyUnder takes names already parsed; both check the number
 * of RDNs and leave the rest to EndsWith.
 */
#include "nwclient/ldap/dn_match.h"

#include <string>

#include "nwclient/ldap/distinguished_name.h"
#include "nwclient/schema.h"

namespace {

// Without leading and trailing spaces, each run of spaces inside as one.
std::string InsignificantSpacesRemoved(std::string_view value)
{
    std::string kept;
    for (const char c : value) {
        // An empty `kept` drops leading spaces too: "  a  b " becomes "a b " here, and the last
        // space goes below.
        if (c == ' ' && (kept.empty() || kept.back() == ' '))
            continue;
        kept += c;
    }
    if (!kept.empty() && kept.back() == ' ')
        kept.pop_back();
    return kept;
}

bool SameValue(const DnValue& left, const DnValue& right)
{
    if (!EqualIgnoringCase(left.type, right.type) || left.hex != right.hex)
        return false;
    // Hex values must match exactly, with no folding of case or spaces.
    if (left.hex)
        return left.value == right.value;
    return EqualIgnoringCase(InsignificantSpacesRemoved(left.value), InsignificantSpacesRemoved(right.value));
}

bool SameRdn(const Rdn& left, const Rdn& right)
{
    if (left.size() != right.size())
        return false;
    // Values are paired by position, so their order within an RDN counts.
    for (std::size_t value = 0; value < left.size(); ++value) {
        if (!SameValue(left[value], right[value]))
            return false;
    }
    return true;
}

// The last RDNs of `dn` are those of `tail`.
bool EndsWith(const DistinguishedName& dn, const DistinguishedName& tail)
{
    // Keeps the unsigned subtraction below from wrapping; with 4 RDNs against a tail of 3,
    // comparison starts at index 1.
    if (dn.size() < tail.size())
        return false;
    const std::size_t offset = dn.size() - tail.size();
    for (std::size_t rdn = 0; rdn < tail.size(); ++rdn) {
        if (!SameRdn(dn[offset + rdn], tail[rdn]))
            return false;
    }
    return true;
}

}  // namespace

bool SameDn(std::string_view left, std::string_view right)
{
    const std::optional<DistinguishedName> leftDn = ReadDn(left);
    const std::optional<DistinguishedName> rightDn = ReadDn(right);
    // A text that cannot be parsed matches nothing, not even itself.
    return leftDn && rightDn && leftDn->size() == rightDn->size() && EndsWith(*leftDn, *rightDn);
}

bool IsDirectlyUnder(const DistinguishedName& entry, const DistinguishedName& container)
{
    return entry.size() == container.size() + 1 && EndsWith(entry, container);
}
