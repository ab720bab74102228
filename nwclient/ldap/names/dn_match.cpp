/*
 * Compares distinguished names by their parsed parts and hashes them under the same rule of
 * equality. Texts go through ReadDn first; parsed names then meet in EndsWith, which sets the last
 * RDNs of one against those of the other, so that sameness, direct and deeper containment differ
 * only in the sizes they ask for. ComparedBytes gives the normalized bytes of a value both to
 * SameValue and to DnFingerprint: a change to what counts as equal belongs there, or equal names
 * could get different fingerprints.
 */
#include "nwclient/ldap/names/dn_match.h"

#include <cstdint>
#include <string>

#include "nwclient/ldap/names/distinguished_name.h"
#include "nwclient/schema.h"

namespace {

// The bytes of a value as it is compared, one by one: a #hex value's bytes
// as they are; any other's without leading and trailing spaces, each run of
// spaces inside as one, in lower case.
class ComparedBytes {
public:
    // Keeps a view of the value's text, not a copy, so the DnValue must outlive it. Leading spaces
    // go here, since Next would give one space for them.
    explicit ComparedBytes(const DnValue& value) : text_(value.value), hex_(value.hex)
    {
        if (!hex_)
            SkipSpaces();
    }

    // The next byte; false after the last.
    bool Next(char& byte)
    {
        if (at_ >= text_.size())
            return false;
        if (hex_) {
            byte = text_[at_++];
            return true;
        }
        if (text_[at_] == ' ') {
            // The whole run is stepped over before one space stands for it: `Word  Pro ` gives
            // `word pro`, and its last run ends the value instead.
            SkipSpaces();
            if (at_ >= text_.size())
                return false;  // the trailing ones
            byte = ' ';
            return true;
        }
        byte = FoldCase(text_[at_++]);
        return true;
    }

private:
    void SkipSpaces()
    {
        while (at_ < text_.size() && text_[at_] == ' ')
            ++at_;
    }

    std::string_view text_;
    bool hex_;
    std::size_t at_ = 0;
};

bool SameValue(const DnValue& left, const DnValue& right)
{
    // The two forms never match each other, even where they hold the same bytes.
    if (!EqualIgnoringCase(left.type, right.type) || left.hex != right.hex)
        return false;
    ComparedBytes leftBytes(left);
    ComparedBytes rightBytes(right);
    for (;;) {
        char leftByte = 0;
        char rightByte = 0;
        const bool leftGoesOn = leftBytes.Next(leftByte);
        if (leftGoesOn != rightBytes.Next(rightByte))
            return false;
        if (!leftGoesOn)
            return true;
        if (leftByte != rightByte)
            return false;
    }
}

// FNV-1a, 64 bits.
class Fingerprint {
public:
    void AddByte(char byte)
    {
        hash_ ^= static_cast<unsigned char>(byte);
        hash_ *= 0x100000001B3u;
    }
    // A count, so that the pieces that follow it cannot be read as others.
    void Add(std::size_t count)
    {
        for (int shift = 0; shift < 64; shift += 8)
            AddByte(static_cast<char>((static_cast<std::uint64_t>(count) >> shift) & 0xFF));
    }
    std::uint64_t Value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325u;
};

bool SameRdn(const Rdn& left, const Rdn& right)
{
    if (left.size() != right.size())
        return false;
    // Values are paired by position: `cn=a+ou=b` and `ou=b+cn=a` are not the same here.
    for (std::size_t value = 0; value < left.size(); ++value) {
        if (!SameValue(left[value], right[value]))
            return false;
    }
    return true;
}

// The last RDNs of `dn` are those of `tail`.
bool EndsWith(const DistinguishedName& dn, const DistinguishedName& tail)
{
    if (dn.size() < tail.size())
        return false;
    // With four RDNs against a tail of two the offset is 2, so dn[2] meets tail[0] and dn[3] meets
    // tail[1]. The size test above keeps the subtraction from wrapping.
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
    return entry.size() > container.size() && EndsWith(entry, container);
}

std::uint64_t DnFingerprint(const DistinguishedName& dn)
{
    Fingerprint fingerprint;
    fingerprint.Add(dn.size());
    for (const Rdn& rdn : dn) {
        fingerprint.Add(rdn.size());
        for (const DnValue& value : rdn) {
            fingerprint.Add(value.type.size());
            for (const char c : value.type)
                fingerprint.AddByte(FoldCase(c));
            fingerprint.Add(std::size_t{value.hex ? 1u : 0u});
            // The count of the compared bytes, then the bytes.
            std::size_t count = 0;
            // A first pass only counts, as the length after normalizing is not known before; the
            // raw size would set `a  b` and `a b` apart.
            ComparedBytes counted(value);
            for (char byte = 0; counted.Next(byte);)
                ++count;
            fingerprint.Add(count);
            ComparedBytes compared(value);
            for (char byte = 0; compared.Next(byte);)
                fingerprint.AddByte(byte);
        }
    }
    return fingerprint.Value();
}
