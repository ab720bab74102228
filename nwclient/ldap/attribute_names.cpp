#include "nwclient/ldap/attribute_names.h"

#include <algorithm>

#include "nwclient/ldap/names/schema_description.h"
#include "nwclient/ldap/shown_text.h"

namespace {

constexpr std::array<std::string_view, kDirectoryClassCount> kNdsClassNames = {
    "App:Application", "Organization", "Organizational Unit", "Country", "Locality", "domain", "dcObject",
};

constexpr std::size_t kLongestName = 256;

// An attribute or class name (RFC 4512's descr): a letter, then letters,
// digits and hyphens.
bool IsDescriptor(std::string_view name)
{
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (name.empty() || name.size() > kLongestName || !letter(name.front()))
        return false;
    return std::ranges::all_of(name, [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '-'; });
}

bool Contains(const std::vector<std::string>& names, std::string_view name)
{
    return std::ranges::any_of(names, [name](const std::string& held) { return EqualIgnoringCase(held, name); });
}

std::string Quoted(std::string_view ndsName)
{
    std::string quoted(1, '\'');
    quoted += ShownText(ndsName, kShownServerText);
    quoted += '\'';
    return quoted;
}

// The names of one kind (attributes or classes) that nwclient uses, taken
// from the descriptions of that kind.
class NamesOfOneKind {
public:
    // Each value that gives an NDS name is read once.
    NamesOfOneKind(std::span<const std::string_view> ndsNames, std::span<const std::string_view> values)
        : ndsNames_(ndsNames), taken_(ndsNames.size())
    {
        for (const std::string_view value : values) {
            if (std::optional<SchemaDescription> description = NdsDescription(value))
                descriptions_.push_back(std::move(*description));
        }
    }

    // The names that the descriptions give, or the rule's; the words of
    // the first way in which they are at odds.
    std::optional<std::string> Take()
    {
        for (const SchemaDescription& description : descriptions_) {
            const std::optional<std::size_t> ours = Ours(*description.ndsName);
            if (!ours)
                continue;
            std::vector<std::string> names;
            for (const std::string& name : description.names) {
                if (IsDescriptor(name) && !Contains(names, name))
                    names.push_back(name);
            }
            if (names.empty())
                continue;
            std::vector<std::string>& taken = taken_[*ours];
            if (!taken.empty() && !EqualIgnoringCase(taken.front(), names.front()))
                return "the schema gives " + Quoted(ndsNames_[*ours]) + " the LDAP names " + taken.front() + " and "
                       + names.front();
            for (std::string& name : names) {
                if (!Contains(taken, name))
                    taken.push_back(std::move(name));
            }
        }
        for (std::size_t index = 0; index < taken_.size(); ++index) {
            if (taken_[index].empty())
                taken_[index].push_back(RuleName(ndsNames_[index]));
        }
        // No name of nwclient's stands for two of its NDS names, or for an NDS
        // name of another description's.
        for (std::size_t index = 0; index < taken_.size(); ++index) {
            for (std::size_t other = index + 1; other < taken_.size(); ++other) {
                for (const std::string& name : taken_[index]) {
                    if (Contains(taken_[other], name))
                        return SharedName(name, ndsNames_[index], ndsNames_[other]);
                }
            }
        }
        for (const SchemaDescription& description : descriptions_) {
            if (Ours(*description.ndsName))
                continue;
            for (const std::string& name : description.names) {
                for (std::size_t index = 0; index < taken_.size(); ++index) {
                    if (Contains(taken_[index], name))
                        return SharedName(name, ndsNames_[index], *description.ndsName);
                }
            }
        }
        return std::nullopt;
    }

    std::vector<std::string>& Names(std::size_t index) { return taken_[index]; }

private:
    // The description of a value that gives an NDS name; a value without
    // the keyword is not read further.
    static std::optional<SchemaDescription> NdsDescription(std::string_view value)
    {
        constexpr std::string_view kKeyword = "X-NDS_NAME";
        const auto found = std::search(value.begin(), value.end(), kKeyword.begin(), kKeyword.end(), [](char a, char b) {
            return EqualIgnoringCase(std::string_view(&a, 1), std::string_view(&b, 1));
        });
        if (found == value.end())
            return std::nullopt;
        std::optional<SchemaDescription> description = ReadSchemaDescription(value);
        if (!description || !description->ndsName)
            return std::nullopt;
        return description;
    }

    std::optional<std::size_t> Ours(std::string_view ndsName) const
    {
        for (std::size_t index = 0; index < ndsNames_.size(); ++index) {
            if (EqualIgnoringCase(ndsName, ndsNames_[index]))
                return index;
        }
        return std::nullopt;
    }

    static std::string SharedName(const std::string& name, std::string_view ndsName, std::string_view other)
    {
        return "the schema gives the LDAP name " + ShownText(name, kShownServerText) + " to both "
               + Quoted(ndsName) + " and " + Quoted(other);
    }

    std::span<const std::string_view> ndsNames_;
    std::vector<SchemaDescription> descriptions_;  // those that give an NDS name
    std::vector<std::vector<std::string>> taken_;
};

std::vector<std::string_view> AttributeNdsNames()
{
    std::vector<std::string_view> ndsNames;
    for (const SchemaAttribute& attribute : kSchema)
        ndsNames.emplace_back(attribute.name);
    return ndsNames;
}

}  // namespace

std::string_view NdsClassName(DirectoryClass directoryClass)
{
    return kNdsClassNames[static_cast<std::size_t>(directoryClass)];
}

std::string RuleName(std::string_view ndsName)
{
    std::string name;
    bool afterDropped = false;
    for (const char c : ndsName) {
        if (c == ' ' || c == ':' || c == '\'') {
            afterDropped = true;
            continue;
        }
        name += afterDropped ? UpperCase(std::string_view(&c, 1)).front() : c;
        afterDropped = false;
    }
    if (!name.empty())
        name.front() = LowerCase(std::string_view(name.data(), 1)).front();
    return name;
}

LdapNames RuleNames()
{
    LdapNames names;
    for (std::size_t attribute = 0; attribute < kSchemaAttributeCount; ++attribute)
        names.attributes[attribute] = {RuleName(kSchema[attribute].name)};
    for (std::size_t index = 0; index < kDirectoryClassCount; ++index)
        names.classes[index] = RuleName(kNdsClassNames[index]);
    return names;
}

bool IsEDirectory(std::span<const std::string_view> announced)
{
    return std::ranges::any_of(announced, [](std::string_view oid) { return oid.starts_with("2.16.840.1.113719."); });
}

std::optional<std::string> TakeSchemaNames(std::span<const std::string_view> attributeTypes,
                                           std::span<const std::string_view> objectClasses, LdapNames& names)
{
    const std::vector<std::string_view> attributeNdsNames = AttributeNdsNames();
    NamesOfOneKind attributes(attributeNdsNames, attributeTypes);
    if (std::optional<std::string> problem = attributes.Take())
        return problem;
    NamesOfOneKind classes(kNdsClassNames, objectClasses);
    if (std::optional<std::string> problem = classes.Take())
        return problem;
    for (std::size_t attribute = 0; attribute < kSchemaAttributeCount; ++attribute)
        names.attributes[attribute] = std::move(attributes.Names(attribute));
    // A class is named in a filter only, by the name it is asked for by.
    for (std::size_t index = 0; index < kDirectoryClassCount; ++index)
        names.classes[index] = std::move(classes.Names(index).front());
    return std::nullopt;
}

std::vector<std::string> LdapAttributeNames(const LdapNames& names, std::span<const std::size_t> attributes)
{
    std::vector<std::string> asked;
    for (const std::size_t attribute : attributes)
        asked.push_back(names.attributes[attribute].front());
    return asked;
}

bool NamesAttribute(const LdapNames& names, std::size_t attribute, std::string_view name)
{
    return Contains(names.attributes[attribute], name);
}

std::string ApplicationFilter(const LdapNames& names)
{
    return "(objectClass=" + names.classes[static_cast<std::size_t>(DirectoryClass::Application)] + ")";
}

std::string ContainerFilter(const LdapNames& names)
{
    std::string filter = "(|";
    for (std::size_t index = 0; index < kDirectoryClassCount; ++index) {
        if (index != static_cast<std::size_t>(DirectoryClass::Application))
            filter += "(objectClass=" + names.classes[index] + ")";
    }
    return filter + ")";
}

std::optional<std::string_view> PlainAttributeName(std::string_view name)
{
    const std::size_t optionsStart = name.find(';');
    for (std::size_t at = optionsStart; at != std::string_view::npos;) {
        // For the last option `next` is npos; the oversized count is cut to the end of the name,
        // and the loop then stops.
        const std::size_t next = name.find(';', at + 1);
        if (!EqualIgnoringCase(name.substr(at + 1, next - at - 1), "binary"))
            return std::nullopt;
        at = next;
    }
    // Without options this is the whole name; either way it views the caller's bytes.
    return name.substr(0, optionsStart);
}
