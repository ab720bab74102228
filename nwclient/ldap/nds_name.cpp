#include "nwclient/ldap/nds_name.h"

#include <vector>

#include "nwclient/ldap/shown_text.h"
#include "nwclient/schema.h"

namespace {

struct NamePart {
    std::string type;  // empty when the name does not give it
    std::string value;
};

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// An attribute type's short name (RFC 4512 descr): a letter, then letters,
// digits and hyphens.
bool IsAttributeName(std::string_view type)
{
    if (type.empty() || !IsLetter(type.front()))
        return false;
    for (const char c : type) {
        if (!IsLetter(c) && !IsDigit(c) && c != '-')
            return false;
    }
    return true;
}

bool IsEscapable(char c)
{
    return c == '.' || c == '=' || c == '+' || c == ',' || c == '\\';
}

// One part, up to the next dot that is not escaped; `name` is left after that
// dot, or empty at the end. Nothing when the part cannot be read.
std::optional<NamePart> TakePart(std::string_view& name, bool& lastPart)
{
    NamePart part;
    std::string text;  // the value so far, unescaped
    bool typed = false;
    std::size_t at = 0;
    for (; at < name.size() && name[at] != '.'; ++at) {
        const char c = name[at];
        if (c == '\\') {
            if (at + 1 == name.size() || !IsEscapable(name[at + 1]))
                return std::nullopt;
            text += name[++at];
        } else if (c == '=' && !typed && at == text.size()) {
            // The first '=' ends the type, if nothing before it was escaped.
            part.type = text;
            text.clear();
            typed = true;
        } else if (c == '=' || c == '+' || c == ',') {
            return std::nullopt;
        } else {
            text += c;
        }
    }
    if (typed && !IsAttributeName(part.type))
        return std::nullopt;
    if (text.empty())
        return std::nullopt;
    part.value = std::move(text);
    lastPart = at == name.size();
    name.remove_prefix(lastPart ? at : at + 1);
    return part;
}

}  // namespace

std::string EscapeDnValue(std::string_view value)
{
    std::string escaped;
    for (std::size_t at = 0; at < value.size(); ++at) {
        const char c = value[at];
        const bool special = c == '"' || c == '+' || c == ',' || c == ';' || c == '<' || c == '>' || c == '\\'
                             || c == '=' || (at == 0 && (c == ' ' || c == '#'))
                             || (at + 1 == value.size() && c == ' ');
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            AppendHexEscape(escaped, static_cast<unsigned char>(c));  // a zero byte too
        } else if (special) {
            escaped += '\\';
            escaped += c;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

namespace {

// The DN of an object's name, or of a container's, whose leftmost part is
// typed as the parts above an object are.
std::optional<std::string> NameToDn(std::string_view name, std::string_view context, bool leftmostIsObject)
{
    bool complete = name.starts_with('.');
    if (complete)
        name.remove_prefix(1);
    if (context.empty())
        complete = true;

    std::vector<NamePart> parts;
    for (bool lastPart = name.empty(); !lastPart;) {
        std::optional<NamePart> part = TakePart(name, lastPart);
        if (!part)
            return std::nullopt;
        parts.push_back(std::move(*part));
    }
    if (parts.empty())
        return std::nullopt;

    std::string dn;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        std::string type = LowerCase(parts[index].type);
        if (type.empty())
            type = index == 0 && leftmostIsObject ? "cn" : (complete && index + 1 == parts.size()) ? "o" : "ou";
        if (!dn.empty())
            dn += ',';
        dn += type + '=' + EscapeDnValue(parts[index].value);
    }
    if (!complete) {
        dn += ',';
        dn += context;
    }
    return dn;
}

}  // namespace

std::optional<std::string> NdsNameToDn(std::string_view name, std::string_view context)
{
    return NameToDn(name, context, true);
}

std::optional<std::string> ContainerNameToDn(std::string_view name, std::string_view context)
{
    return NameToDn(name, context, false);
}

std::optional<std::string> DnToNdsName(const DistinguishedName& dn)
{
    std::string name;
    for (const Rdn& rdn : dn) {
        if (rdn.size() != 1)
            return std::nullopt;
        const DnValue& part = rdn.front();
        if (!IsAttributeName(part.type) || part.hex || part.value.empty()
            || part.value.find('\0') != std::string::npos)
            return std::nullopt;
        name += '.';
        name += UpperCase(part.type);
        name += '=';
        for (const char c : part.value) {
            if (IsEscapable(c))
                name += '\\';
            name += c;
        }
    }
    if (name.empty())
        return std::nullopt;
    return name;
}
