/*
 * Splits a dotted name into typed, unescaped parts, and escapes a value for writing into one.
 * ReadNdsName takes off the leading dot, then calls TakePart until it reports the last part, each
 * call consuming its part from the front of the same view. Reading and writing share IsEscapable,
 * so a non-empty value escaped here reads back as itself.
 */
#include "nwclient/nds_name_parts.h"

namespace {

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsEscapable(char c)
{
    return c == '.' || c == '=' || c == '+' || c == ',' || c == '\\';
}

// One part, up to the next dot that is not escaped; `name` is left after that
// dot, or empty at the end. Nothing when the part cannot be read.
std::optional<NdsNamePart> TakePart(std::string_view& name, bool& lastPart)
{
    NdsNamePart part;
    std::string text;  // the value so far, unescaped
    bool typed = false;
    std::size_t at = 0;
    for (; at < name.size() && name[at] != '.'; ++at) {
        const char c = name[at];
        if (c == '\\') {
            if (at + 1 == name.size() || !IsEscapable(name[at + 1]))
                return std::nullopt;
            // Two characters of the name become one of the text, so `at` stays ahead of
            // text.size() and a later bare `=` is refused: in `C\.N=x` it stands at 4 with 3
            // characters read.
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
    // An empty type, as in `=x`, fails here too.
    if (typed && !IsNdsAttributeName(part.type))
        return std::nullopt;
    if (text.empty())
        return std::nullopt;
    part.value = std::move(text);
    // Taken before the view shrinks. After `A.` this is false and the view is empty, so the next
    // call finds no text and refuses the trailing dot.
    lastPart = at == name.size();
    name.remove_prefix(lastPart ? at : at + 1);
    return part;
}

}  // namespace

bool IsNdsAttributeName(std::string_view type)
{
    if (type.empty() || !IsLetter(type.front()))
        return false;
    for (const char c : type) {
        if (!IsLetter(c) && !IsDigit(c) && c != '-')
            return false;
    }
    return true;
}

std::optional<NdsNameParts> ReadNdsName(std::string_view name)
{
    NdsNameParts read;
    read.complete = name.starts_with('.');
    if (read.complete)
        name.remove_prefix(1);
    for (bool lastPart = name.empty(); !lastPart;) {
        std::optional<NdsNamePart> part = TakePart(name, lastPart);
        if (!part)
            return std::nullopt;
        read.parts.push_back(std::move(*part));
    }
    // A lone dot gets here without entering the loop.
    if (read.parts.empty())
        return std::nullopt;
    return read;
}

std::string EscapedNdsValue(std::string_view value)
{
    std::string escaped;
    escaped.reserve(value.size());
    AppendEscapedNdsValue(escaped, value);
    return escaped;
}

// `value` must not view `text` itself, whose growth can move the characters still being read.
void AppendEscapedNdsValue(std::string& text, std::string_view value)
{
    for (const char c : value) {
        if (IsEscapable(c))
            text += '\\';
        text += c;
    }
}
