// Fuzz target: the reading of a subschema's descriptions and the LDAP names
// that nwclient takes from them (ReadSchemaDescription, TakeSchemaNames).
// The input's lines are the values of attributeTypes, up to its first empty
// line, then those of objectClasses. Whatever the schema holds, every name
// taken is an attribute or class name (no DN, nothing that a filter reads
// otherwise), no two of nwclient's NDS names share one, and a name that is
// not the rule's comes from a description of that NDS name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/run_checks.h"
#include "nwclient/ldap/attribute_names.h"
#include "nwclient/ldap/names/schema_description.h"
#include "nwclient/schema.h"

namespace {

bool IsDescriptor(std::string_view name)
{
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (name.empty() || name.size() > 256 || !letter(name.front()))
        return false;
    for (const char c : name) {
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '-')
            return false;
    }
    return true;
}

// Whether one of the descriptions gives that NDS name the LDAP name.
bool Described(const std::vector<std::string_view>& values, std::string_view ndsName, std::string_view name)
{
    for (const std::string_view value : values) {
        const std::optional<SchemaDescription> description = ReadSchemaDescription(value);
        if (!description || !description->ndsName || !EqualIgnoringCase(*description->ndsName, ndsName))
            continue;
        for (const std::string& given : description->names) {
            if (EqualIgnoringCase(given, name))
                return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> attributeTypes;
    std::vector<std::string_view> objectClasses;
    std::vector<std::string_view>* values = &attributeTypes;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        if (line.empty())
            values = &objectClasses;
        else
            values->push_back(line);
        at = end + 1;
    }
    LdapNames names = RuleNames();
    const LdapNames rule = names;
    if (TakeSchemaNames(attributeTypes, objectClasses, names)) {
        Require(names.attributes == rule.attributes && names.classes == rule.classes,
                "a schema at odds with itself changed the names");
        return 0;
    }
    for (std::size_t attribute = 0; attribute < kSchemaAttributeCount; ++attribute) {
        Require(!names.attributes[attribute].empty(), "an attribute without a name");
        for (const std::string& name : names.attributes[attribute]) {
            Require(IsDescriptor(name), "an attribute's name that is no attribute name");
            for (std::size_t other = attribute + 1; other < kSchemaAttributeCount; ++other)
                Require(!NamesAttribute(names, other, name), "one name for two attributes");
            Require(names.attributes[attribute] == rule.attributes[attribute]
                        || Described(attributeTypes, kSchema[attribute].name, name),
                    "an attribute's name that no description of its NDS name gives");
        }
    }
    for (std::size_t index = 0; index < kDirectoryClassCount; ++index) {
        const std::string& name = names.classes[index];
        Require(IsDescriptor(name), "a class's name that is no class name");
        Require(name == rule.classes[index]
                    || Described(objectClasses, NdsClassName(static_cast<DirectoryClass>(index)), name),
                "a class's name that no description of its NDS name gives");
        for (std::size_t other = index + 1; other < kDirectoryClassCount; ++other)
            Require(!EqualIgnoringCase(name, names.classes[other]), "one name for two classes");
    }
    return 0;
}
