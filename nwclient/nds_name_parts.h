// NDS names read into their parts by NetWare's naming rules, the one
// reading that the tree and the LDAP source share.
//
// An NDS name is a list of parts separated by dots, the object's own part
// first: `.CN=WordPro.OU=Apps.O=Acme`. A leading dot makes it a complete name,
// from the root; without one it is relative to a context. A part may give its
// type (`CN=WordPro`), an attribute name. A backslash makes the next `.`, `=`,
// `+`, `,` or `\` part of a value: `.CN=Ver\.2.OU=Apps.O=Acme` is the object
// `Ver.2` in `Apps`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct NdsNamePart {
    std::string type;   // as written; empty when the part gives none
    std::string value;  // with the escapes replaced by what they stand for
};

struct NdsNameParts {
    bool complete = false;  // the name began with a dot
    std::vector<NdsNamePart> parts;  // the object's own first
};

// The name's parts; nothing when the name cannot be read: empty, an empty
// part (two dots, a trailing dot), a type that is not an attribute name, a
// backslash before any other character or at the end, or a `=`, `+` or `,`
// that is not escaped.
std::optional<NdsNameParts> ReadNdsName(std::string_view name);

// An attribute type's short name (RFC 4512 descr): a letter, then letters,
// digits and hyphens.
bool IsNdsAttributeName(std::string_view type);

// The value as a part of a name writes it: a backslash before each `.`, `=`,
// `+`, `,` and `\`.
std::string EscapedNdsValue(std::string_view value);
// The same, appended to `text`.
void AppendEscapedNdsValue(std::string& text, std::string_view value);
