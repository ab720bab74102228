// One value of a subschema entry's attributeTypes or objectClasses (RFC 4512,
// section 4.1), read as servers write them rather than as the grammar says:
// eDirectory leaves an apostrophe inside a quoted value unescaped
// (X-NDS_NAME 'New Object's DS Rights'), which a strict reader such as
// libldap's ldap_str2attributetype takes for the value's end.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What nwclient takes of one description.
struct SchemaDescription {
    std::string oid;                 // the first element, as it stands
    std::vector<std::string> names;  // NAME, one or several, in their order
    std::string syntax;              // SYNTAX, with any {length}; empty where none is given
    bool singleValue = false;        // SINGLE-VALUE
    // X-NDS_NAME: the NDS name of the attribute or class (eDirectory's
    // "legacy NDS name"); nothing where the description gives none.
    std::optional<std::string> ndsName;
};

// The description read from one value; nothing for one that cannot be read:
// no parenthesis around it, no first element, a quoted value or a list that
// does not end, a keyword given twice (X-NDS_NAME among them), or an
// X-NDS_NAME of several values, which names no one NDS name.
//
// A quoted value ends at an apostrophe that a blank, a ')' or the end
// follows; any other apostrophe belongs to the value. The escapes \27 and
// \5C of a quoted value are read as ' and \.
std::optional<SchemaDescription> ReadSchemaDescription(std::string_view text);
