// Whether the entry that a server gave is the one that was asked for.
#pragma once

#include <cstdint>
#include <string_view>

#include "nwclient/ldap/names/distinguished_name.h"

// True when the two DNs name the same entry as a directory server compares
// names of this kind: as many RDNs, each with as many attribute values, the
// attribute types alike but for letter case, the values alike but for ASCII
// letter case, leading and trailing spaces and the length of runs of spaces
// inside (caseIgnoreMatch; a value in the #hex form is compared byte for
// byte). Escapes count as the characters they stand for. False when either
// is not a DN.
bool SameDn(std::string_view left, std::string_view right);

// True when the two parsed DNs name the same entry, as SameDn compares them.
bool IsSameDn(const DistinguishedName& left, const DistinguishedName& right);

// True when the entry's DN is directly under the container's: one RDN more,
// the others those of the container as SameDn compares them.
bool IsDirectlyUnder(const DistinguishedName& entry, const DistinguishedName& container);

// True when the entry's DN is below the container's at any depth: more RDNs,
// the last of them those of the container as SameDn compares them.
bool IsBelow(const DistinguishedName& entry, const DistinguishedName& container);

// A fingerprint of the DN as SameDn compares it: DNs that SameDn finds the
// same have the same fingerprint; any two others have the same one only by a
// chance of about one in 2^64.
std::uint64_t DnFingerprint(const DistinguishedName& dn);
