// DNs read by libldap.
#include <ldap.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "nwclient/ldap/names/distinguished_name.h"

namespace {

struct DnFree {
    void operator()(LDAPRDN* dn) const { ldap_dnfree(dn); }
};

// libldap gives a decoding error also where its memory ran out while it
// read a DN: where there is no memory for many times what the text needs,
// that is why, not the text. (Called through a volatile pointer, so that
// the compiler keeps the allocation.)
bool MemoryRanOut(std::size_t textSize)
{
    void* (*volatile allocate)(std::size_t) = std::malloc;
    void* room = allocate(textSize * 8 + 65536);
    std::free(room);
    return room == nullptr;
}

std::string Text(const berval& value)
{
    return {value.bv_val, value.bv_len};
}

}  // namespace

std::optional<DistinguishedName> ReadDn(std::string_view text)
{
    std::string copy(text);
    berval value{static_cast<ber_len_t>(copy.size()), copy.data()};
    LDAPDN parsed = nullptr;
    const int result = ldap_bv2dn(&value, &parsed, LDAP_DN_FORMAT_LDAPV3);
    const std::unique_ptr<LDAPRDN, DnFree> kept(parsed);
    if (result != LDAP_SUCCESS) {
        if (result == LDAP_NO_MEMORY || (result == LDAP_DECODING_ERROR && MemoryRanOut(text.size())))
            throw std::bad_alloc();
        return std::nullopt;
    }
    DistinguishedName dn;
    for (LDAPRDN* rdn = parsed; rdn != nullptr && *rdn != nullptr; ++rdn) {
        Rdn values;
        for (LDAPAVA** ava = *rdn; *ava != nullptr; ++ava)
            values.push_back({Text((*ava)->la_attr), Text((*ava)->la_value), ((*ava)->la_flags & LDAP_AVA_BINARY) != 0});
        dn.push_back(std::move(values));
    }
    return dn;
}
