/*
 * Compares distinguished names by their parsed parts. The public comparisons differ only in the
 * sizes that they ask for; EndsWith then matches RDNs from the container's end of the name, down
 * through SameRdn and SameValue. DnFingerprint hashes the same normalized form that SameValue
 * compares, so a change to what counts as equal must be made in both.
 */
#include "nwclient/ldap/names/dn_match.h"

#include <cstdint>
#include <string>

#include "nwclient/ldap/names/distinguished_name.h"
#include "nwclient/schema.h"

namespace {

// Without leading and trailing spaces, each run of spaces inside as one.
std::string InsignificantSpacesRemoved(std::string_view value)
{
    std::string kept;
    for (const char c : value) {
        // A space is dropped at the start or after a kept space, so "  a  b  " becomes "a b "
        // here, and at most one space is left to remove at the end.
        if (c == ' ' && (kept.empty() || kept.back() == ' '))
            continue;
        kept += c;
    }
    if (!kept.empty() && kept.back() == ' ')
        kept.pop_back();
    return kept;
}

// The value as it is compared: a #hex value's bytes as they are; any other
// without its insignificant spaces, in lower case.
std::string ComparedValue(const DnValue& value)
{
    return value.hex ? value.value : LowerCase(InsignificantSpacesRemoved(value.value));
}

// A value in the #hex form never equals one written as text, even when their bytes agree.
bool SameValue(const DnValue& left, const DnValue& right)
{
    return EqualIgnoringCase(left.type, right.type) && left.hex == right.hex
           && ComparedValue(left) == ComparedValue(right);
}

// FNV-1a, 64 bits.
class Fingerprint {
public:
    void Add(std::string_view bytes)
    {
        for (const char c : bytes)
            AddByte(static_cast<unsigned char>(c));
    }
    // A count, so that the pieces that follow it cannot be read as others.
    void Add(std::size_t count)
    {
        // Eight bytes, the lowest first, whatever the width of size_t.
        for (int shift = 0; shift < 64; shift += 8)
            AddByte(static_cast<unsigned char>((static_cast<std::uint64_t>(count) >> shift) & 0xFF));
    }
    std::uint64_t Value() const { return hash_; }

private:
    void AddByte(unsigned char byte)
    {
        hash_ ^= byte;
        hash_ *= 0x100000001B3u;
    }

    std::uint64_t hash_ = 0xCBF29CE484222325u;
};

bool SameRdn(const Rdn& left, const Rdn& right)
{
    if (left.size() != right.size())
        return false;
    for (std::size_t value = 0; value < left.size(); ++value) {
        if (!SameValue(left[value], right[value]))
            return false;
    }
    return true;
}

// The last RDNs of `dn` are those of `tail`.
bool EndsWith(const DistinguishedName& dn, const DistinguishedName& tail)
{
    // Comes before the subtraction, which would wrap round for a shorter dn. With 4 RDNs against a
    // tail of 2, the offset is 2, and dn[2] and dn[3] are compared. An empty tail matches every
    // dn.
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
    // Two identical texts that are not DNs are still not the same.
    return leftDn && rightDn && IsSameDn(*leftDn, *rightDn);
}

bool IsSameDn(const DistinguishedName& left, const DistinguishedName& right)
{
    return left.size() == right.size() && EndsWith(left, right);
}

bool IsDirectlyUnder(const DistinguishedName& entry, const DistinguishedName& container)
{
    return entry.size() == container.size() + 1 && EndsWith(entry, container);
}

bool IsBelow(const DistinguishedName& entry, const DistinguishedName& container)
{
    // A DN is not below itself, so the sizes must differ.
    return entry.size() > container.size() && EndsWith(entry, container);
}

std::uint64_t DnFingerprint(const DistinguishedName& dn)
{
    Fingerprint fingerprint;
    fingerprint.Add(dn.size());
    for (const Rdn& rdn : dn) {
        fingerprint.Add(rdn.size());
        for (const DnValue& value : rdn) {
            const std::string type = LowerCase(value.type);
            const std::string compared = ComparedValue(value);
            // Each size goes in before its bytes: type "ab" with value "c" would otherwise feed
            // the same letters as type "a" with value "bc".
            fingerprint.Add(type.size());
            fingerprint.Add(type);
            fingerprint.Add(std::size_t{value.hex ? 1u : 0u});
            fingerprint.Add(compared.size());
            fingerprint.Add(compared);
        }
    }
    return fingerprint.Value();
}
