#include "nwclient/ldap/dn_match.h"

#include <ldap.h>

#include <memory>
#include <string>

#include "nwclient/schema.h"

namespace {

struct DnFree {
    void operator()(LDAPRDN* dn) const { ldap_dnfree(dn); }
};
using ParsedDn = std::unique_ptr<LDAPRDN, DnFree>;

// False when the text is not a DN; the root DN parses to no list at all.
bool Parse(std::string_view text, ParsedDn& dn)
{
    std::string copy(text);
    berval value{static_cast<ber_len_t>(copy.size()), copy.data()};
    LDAPDN parsed = nullptr;
    const bool isDn = ldap_bv2dn(&value, &parsed, LDAP_DN_FORMAT_LDAPV3) == LDAP_SUCCESS;
    dn.reset(parsed);
    return isDn;
}

template <typename Item>
std::size_t Count(Item* list)
{
    std::size_t count = 0;
    while (list != nullptr && list[count] != nullptr)
        ++count;
    return count;
}

std::string_view View(const berval& value)
{
    return {value.bv_val, value.bv_len};
}

// Without leading and trailing spaces, each run of spaces inside as one.
std::string InsignificantSpacesRemoved(std::string_view value)
{
    std::string kept;
    for (const char c : value) {
        if (c == ' ' && (kept.empty() || kept.back() == ' '))
            continue;
        kept += c;
    }
    if (!kept.empty() && kept.back() == ' ')
        kept.pop_back();
    return kept;
}

bool SameAva(const LDAPAVA& left, const LDAPAVA& right)
{
    if (!EqualIgnoringCase(View(left.la_attr), View(right.la_attr)))
        return false;
    const bool binary = (left.la_flags & LDAP_AVA_BINARY) != 0;
    if (binary != ((right.la_flags & LDAP_AVA_BINARY) != 0))
        return false;
    if (binary)
        return View(left.la_value) == View(right.la_value);
    return EqualIgnoringCase(InsignificantSpacesRemoved(View(left.la_value)),
                             InsignificantSpacesRemoved(View(right.la_value)));
}

bool SameRdn(LDAPRDN left, LDAPRDN right)
{
    const std::size_t count = Count(left);
    if (count != Count(right))
        return false;
    for (std::size_t ava = 0; ava < count; ++ava) {
        if (!SameAva(*left[ava], *right[ava]))
            return false;
    }
    return true;
}

}  // namespace

bool SameDn(std::string_view left, std::string_view right)
{
    ParsedDn leftDn;
    ParsedDn rightDn;
    if (!Parse(left, leftDn) || !Parse(right, rightDn))
        return false;
    const std::size_t count = Count(leftDn.get());
    if (count != Count(rightDn.get()))
        return false;
    for (std::size_t rdn = 0; rdn < count; ++rdn) {
        if (!SameRdn(leftDn.get()[rdn], rightDn.get()[rdn]))
            return false;
    }
    return true;
}
