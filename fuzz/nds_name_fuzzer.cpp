// Fuzz target: the LDAP source's conversion of NDS names to DNs, NdsNameToDn,
// and its escaping of DN values, EscapeDnValue. The input's text before its
// first line feed is a name, the text after it a context. What the
// conversion gives must be a DN that the LDAP library reads back, with the
// name's parts as its first RDNs; an escaped value must read back as itself.
#include <ldap.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "nwclient/ldap/names/nds_name.h"
#include "fuzz/run_checks.h"

namespace {

struct DnFree {
    void operator()(LDAPDN dn) const { ldap_dnfree(dn); }
};

// The DN as the LDAP library reads it, or nullptr.
std::unique_ptr<LDAPRDN, DnFree> ReadDn(const std::string& text)
{
    LDAPDN dn = nullptr;
    if (ldap_str2dn(text.c_str(), &dn, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS) {
        ldap_dnfree(dn);
        return nullptr;
    }
    return std::unique_ptr<LDAPRDN, DnFree>(dn);
}

std::size_t RdnCount(LDAPDN dn)
{
    std::size_t count = 0;
    while (dn != nullptr && dn[count] != nullptr)
        ++count;
    return count;
}

// The dots that separate the name's parts: not a leading one, not escaped.
std::size_t PartCount(std::string_view name)
{
    if (name.starts_with('.'))
        name.remove_prefix(1);
    std::size_t parts = 1;
    for (std::size_t at = 0; at < name.size(); ++at) {
        if (name[at] == '\\')
            ++at;
        else if (name[at] == '.')
            ++parts;
    }
    return parts;
}

// UTF-8 text without zero bytes: what the LDAP library must take in a DN.
bool IsUtf8Text(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead == 0 ? 0 : lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                   : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || at + length > text.size())
            return false;
        for (std::size_t next = 1; next < length; ++next) {
            if ((static_cast<unsigned char>(text[at + next]) >> 6) != 0x2)
                return false;
        }
        at += length;
    }
    return true;
}

void CheckEscaping(std::string_view value)
{
    if (value.empty() || !IsUtf8Text(value))
        return;
    const auto read = ReadDn("cn=" + EscapeDnValue(value));
    Require(read != nullptr, "an escaped value of UTF-8 text cannot be read");
    Require(RdnCount(read.get()) == 1 && read.get()[0][0] != nullptr && read.get()[0][1] == nullptr,
            "an escaped value reads back as more than one value");
    const berval& readValue = read.get()[0][0]->la_value;
    Require(std::string_view(readValue.bv_val, readValue.bv_len) == value, "an escaped value reads back changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t lineFeed = text.find('\n');
    const std::string_view name = text.substr(0, lineFeed);
    const std::string_view context = lineFeed == std::string_view::npos ? "" : text.substr(lineFeed + 1);

    CheckEscaping(name);
    const std::optional<std::string> complete = NdsNameToDn(name, "");
    if (complete && IsUtf8Text(name)) {
        const auto read = ReadDn(*complete);
        Require(read != nullptr, "a name of UTF-8 text gives a DN that cannot be read");
        Require(RdnCount(read.get()) == PartCount(name), "not one RDN for each part of the name");
    }
    if (ReadDn(std::string(context)) != nullptr && !context.empty()) {
        const std::optional<std::string> relative = NdsNameToDn(name, context);
        if (relative && !name.starts_with('.')) {
            Require(relative->ends_with("," + std::string(context)), "a relative name not put under its context");
            Require(complete.has_value(), "a name read under a context but not from the root");
        }
    }
    return 0;
}
