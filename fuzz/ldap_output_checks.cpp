#include "fuzz/ldap_output_checks.h"

#include <ldap.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "nwclient/control_characters.h"
#include "nwclient/ldap/names/nds_name.h"
#include "report/catalogue.h"

namespace {

bool AsciiEqualIgnoringCase(std::string_view left, std::string_view right)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (left.size() != right.size())
        return false;
    for (std::size_t at = 0; at < left.size(); ++at) {
        if (lower(left[at]) != lower(right[at]))
            return false;
    }
    return true;
}

// The value as a server compares it (caseIgnoreMatch): in lower case, without
// spaces at its ends, each run of spaces inside as one.
std::string Compared(std::string_view value)
{
    std::string kept;
    for (const char c : value) {
        if (c == ' ' && (kept.empty() || kept.back() == ' '))
            continue;
        kept += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (!kept.empty() && kept.back() == ' ')
        kept.pop_back();
    return kept;
}

struct DnFree {
    void operator()(LDAPRDN* dn) const { ldap_dnfree(dn); }
};

using ParsedDn = std::unique_ptr<LDAPRDN, DnFree>;

ParsedDn Parsed(std::string_view text)
{
    std::string copy(text);
    berval value{static_cast<ber_len_t>(copy.size()), copy.data()};
    LDAPDN parsed = nullptr;
    if (ldap_bv2dn(&value, &parsed, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS) {
        ldap_dnfree(parsed);
        return nullptr;
    }
    return ParsedDn(parsed);
}

std::string_view View(const berval& value)
{
    return {value.bv_val, value.bv_len};
}

// True when the two DNs name one entry as a server compares names: as many
// RDNs and values, the types alike but for letter case, the values as
// Compared gives them (a #hex value's bytes as they are).
bool SameEntry(LDAPDN left, LDAPDN right)
{
    std::size_t rdn = 0;
    for (; left[rdn] != nullptr && right[rdn] != nullptr; ++rdn) {
        std::size_t ava = 0;
        for (; left[rdn][ava] != nullptr && right[rdn][ava] != nullptr; ++ava) {
            const LDAPAVA& one = *left[rdn][ava];
            const LDAPAVA& other = *right[rdn][ava];
            const bool hex = (one.la_flags & LDAP_AVA_BINARY) != 0;
            if (hex != ((other.la_flags & LDAP_AVA_BINARY) != 0)
                || !AsciiEqualIgnoringCase(View(one.la_attr), View(other.la_attr)))
                return false;
            if (hex ? View(one.la_value) != View(other.la_value)
                    : Compared(View(one.la_value)) != Compared(View(other.la_value)))
                return false;
        }
        if (left[rdn][ava] != nullptr || right[rdn][ava] != nullptr)
            return false;
    }
    return left[rdn] == nullptr && right[rdn] == nullptr;
}

bool SameEntry(std::string_view dn, LDAPDN parsed)
{
    const ParsedDn other = Parsed(dn);
    return other && SameEntry(other.get(), parsed);
}

// The attribute's LDAP name, by eDirectory's rule: the NDS name without its
// colon and spaces, the first letter in lower case.
std::string LdapName(std::string_view ndsName)
{
    std::string name;
    for (const char c : ndsName) {
        if (c != ':' && c != ' ')
            name += c;
    }
    if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z')
        name[0] = static_cast<char>(name[0] - 'A' + 'a');
    return name;
}

// True for a description of the attribute itself: its name, with ";binary"
// options (in any letter case) at most.
bool DescribesAttribute(std::string_view description, const std::string& name)
{
    const std::size_t options = description.find(';');
    if (!AsciiEqualIgnoringCase(description.substr(0, options), name))
        return false;
    for (std::size_t at = options; at != std::string_view::npos;) {
        const std::size_t next = description.find(';', at + 1);
        if (!AsciiEqualIgnoringCase(description.substr(at + 1, next - at - 1), "binary"))
            return false;
        at = next;
    }
    return true;
}

// The attribute's first value in the entry, in the server's order.
const std::string* FirstValue(const SentEntry& entry, const std::string& name)
{
    for (const auto& [description, values] : entry.attributes) {
        if (DescribesAttribute(description, name) && !values.empty())
            return &values.front();
    }
    return nullptr;
}

// The value as the report shows it; nothing where its syntax cannot give it
// (an icon order that is not a decimal number of 32 bits).
std::optional<std::string> Shown(const AttributeEntry& row, const std::string& value)
{
    if (row.valueKind == ValueKind::IntegerValue) {
        std::int32_t number = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (value.empty() || error != std::errc{} || end != value.data() + value.size())
            return std::nullopt;
        return std::to_string(number);
    }
    return value.substr(0, strnlen(value.data(), value.size()));
}

// The rows of the attributes that the switches ask for.
std::array<bool, kAttributeCount> Requested(const std::vector<std::string>& arguments)
{
    std::array<bool, kAttributeCount> requested{};
    for (std::size_t argument = 1; argument < arguments.size(); ++argument) {
        for (std::size_t row = 0; row < kAttributeCount; ++row) {
            const AttributeEntry& entry = AttributeCatalogue[row];
            if (arguments[argument] == entry.upperSwitch || arguments[argument] == entry.lowerSwitch)
                requested[row] = true;
        }
    }
    return requested;
}

// The report line of the object from this entry; nothing when the entry
// could give none.
std::optional<std::string> ReportOf(const std::string& name, const SentEntry& entry,
                                    const std::array<bool, kAttributeCount>& requested)
{
    std::string line = "\n" + name;
    for (int position = 1; position <= static_cast<int>(kAttributeCount); ++position) {
        for (std::size_t row = 0; row < kAttributeCount; ++row) {
            const AttributeEntry& attribute = AttributeCatalogue[row];
            if (attribute.reportPosition != position || !requested[row])
                continue;
            line += std::string(",") + attribute.reportLabel + ",";
            const std::string* value = FirstValue(entry, LdapName(attribute.matchName));
            if (value == nullptr) {
                line += "None";
                continue;
            }
            const std::optional<std::string> shown = Shown(attribute, *value);
            if (!shown)
                return std::nullopt;
            line += *shown;
        }
    }
    return line;
}

bool AnyControlCharacter(const std::vector<std::string>& texts)
{
    for (const std::string& text : texts) {
        if (HoldsControlCharacter(text))
            return true;
    }
    return false;
}

// One message, the program's own words after the name: no line feed in
// them, and no control character, but where the command line gave some
// (an invalid switch is shown as it stands).
void RequireOneMessage(std::string_view text, bool argumentsHoldControls)
{
    if (argumentsHoldControls)
        return;
    Require(text.find('\n') == std::string_view::npos, "an object printed more than one message");
    Require(!HoldsControlCharacter(text), "a control character in a message");
}

}  // namespace

void RequireLdapOutput(const LdapRunContext& context, const std::vector<PrintedObject>& objects,
                       const std::vector<SentEntry>& entries)
{
    const bool argumentsHoldControls = AnyControlCharacter(context.arguments);
    const std::array<bool, kAttributeCount> requested = Requested(context.arguments);
    for (const PrintedObject& object : objects) {
        if (!object.read) {
            // Messages about the run or its listing, each a line of its own.
            std::string_view printed = object.printed;
            while (printed.starts_with('\n')) {
                printed.remove_prefix(1);
                const std::size_t end = printed.find('\n');
                Require(argumentsHoldControls || !HoldsControlCharacter(printed.substr(0, end)),
                        "a control character in a message");
                printed.remove_prefix(end == std::string_view::npos ? printed.size() : end);
            }
            continue;
        }
        if (object.listed)
            Require(!HoldsControlCharacter(object.name), "a listed name with a control character printed");
        const std::optional<std::string> dn = NdsNameToDn(object.name, object.listed ? "" : context.baseDn);
        const ParsedDn parsed = dn ? Parsed(*dn) : nullptr;
        std::vector<const SentEntry*> matching;
        for (const SentEntry& entry : entries) {
            if (parsed && SameEntry(entry.dn, parsed.get()))
                matching.push_back(&entry);
        }
        if (object.listed)
            Require(!matching.empty(), "a listed object that names no entry the server sent");

        const std::string message = "\nError! " + object.name + "- ";
        if (object.printed.starts_with(message)) {
            RequireOneMessage(object.printed.substr(message.size()), argumentsHoldControls);
            continue;
        }
        Require(!matching.empty(), "a report line of an object whose entry the server did not send");
        bool found = false;
        for (const SentEntry* entry : matching) {
            const std::optional<std::string> report = ReportOf(object.name, *entry, requested);
            found = found || (report && *report == object.printed);
        }
        Require(found, "a report line that is not that of an entry the server sent for the object");
    }
}
