// The names by which the LDAP server holds the schema's attributes and the
// classes that nwclient searches for: those that the server's own schema
// publishes for their NDS names (eDirectory's X-NDS_NAME), else those of
// eDirectory's rule for names without a mapping.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nwclient/schema.h"

// The classes that nwclient names in its searches' filters: the Application
// objects that a listing gives and the containers that may hold them.
enum class DirectoryClass : std::size_t {
    Application,
    Organization,
    OrganizationalUnit,
    Country,
    Locality,
    Domain,
    DcObject,
};
inline constexpr std::size_t kDirectoryClassCount = 7;

// The class's name in the NDS schema ("App:Application").
std::string_view NdsClassName(DirectoryClass directoryClass);

// The LDAP name of an NDS name by eDirectory's rule for names that no map
// names: spaces, colons and apostrophes dropped, the letter after each in
// upper case, the first letter in lower case ("App:Icon Order" is
// appIconOrder, "LDAP:otherReferralUsage" lDAPOtherReferralUsage).
std::string RuleName(std::string_view ndsName);

// The LDAP names of one server.
struct LdapNames {
    // For each schema attribute: the name it is asked for by, first, then
    // the other names of its description, by any of which an answer may
    // give it.
    std::array<std::vector<std::string>, kSchemaAttributeCount> attributes;
    std::array<std::string, kDirectoryClassCount> classes;
};

// The names by the rule alone: those of a server whose schema publishes no
// NDS names.
LdapNames RuleNames();

// Whether the server whose root DSE announces these extensions and
// controls (supportedExtension, supportedControl) is eDirectory, whose
// schema publishes the NDS names of its attributes and classes: every
// eDirectory announces extensions of its own, under Novell's arc
// 2.16.840.1.113719, whoever sells it. Another server's schema is not read:
// its names are the rule's.
bool IsEDirectory(std::span<const std::string_view> announced);

// The names that the values of a subschema entry's attributeTypes and
// objectClasses give: each attribute and class of nwclient's whose NDS name
// a description's X-NDS_NAME gives (compared without regard to letter case,
// as NDS compares names) by that description's NAMEs, those of others by
// the rule. A value that cannot be read (ReadSchemaDescription) is passed
// over, and so is a NAME that is not an attribute or class name (a letter,
// then letters, digits and hyphens, 256 bytes at most: not a DN, not
// anything that a filter would read otherwise); only the descriptions of
// nwclient's NDS names count, and those that give one of the names that
// they take.
//
// Nothing is taken where the schema is at odds with itself over those
// names: an NDS name given two LDAP names, one LDAP name given to two NDS
// names (one of them nwclient's), a rule's name given to another NDS name.
// A read by them could then get another attribute's values: the words that
// say why, which the caller reports.
std::optional<std::string> TakeSchemaNames(std::span<const std::string_view> attributeTypes,
                                           std::span<const std::string_view> objectClasses, LdapNames& names);

// The LDAP names that the attributes with those indices are asked for by,
// in their order.
std::vector<std::string> LdapAttributeNames(const LdapNames& names, std::span<const std::size_t> attributes);

// Whether `name`, as an answer gave it, names the schema attribute with
// that index (any of its names, without regard to letter case).
bool NamesAttribute(const LdapNames& names, std::size_t attribute, std::string_view name);

// The filter of a listing's search: the Application objects.
std::string ApplicationFilter(const LdapNames& names);

// The filter of the base search that a listing makes of its container: an
// entry of one of the classes of NDS's containers (Organization,
// Organizational Unit, Country, Locality) or of a domain (domain, dcObject),
// which the server matches by its own schema, the classes derived from them
// too. Any other entry, an Application object among them, holds no objects
// to list.
std::string ContainerFilter(const LdapNames& names);

// The attribute's name as the server gave it, without ";binary", which
// leaves the values' meaning as it is; nothing when the name holds any other
// option (a language tag, ";lang-de"), whose values are not the attribute's
// own.
std::optional<std::string_view> PlainAttributeName(std::string_view name);
