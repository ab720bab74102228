/*
 * Cuts outside text to the limit first and escapes it afterwards, so the limit counts bytes of the
 * input and the result can be longer.
 */
#include "nwclient/ldap/shown_text.h"

#include "nwclient/control_characters.h"

namespace {

bool IsContinuationByte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

}  // namespace

void AppendHexEscape(std::string& text, unsigned char byte)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    text += '\\';
    text += kHex[byte >> 4];
    text += kHex[byte & 0xF];
}

std::string ShownText(std::string_view text, std::size_t limit)
{
    std::string_view shown = text;
    if (shown.size() > limit) {
        std::size_t end = limit;
        // text[end] is the first byte left out; while it continues a sequence, the cut moves back.
        // With a limit of 2, the bytes 61 C3 A9 are cut to 61.
        while (end > 0 && IsContinuationByte(static_cast<unsigned char>(text[end])))
            --end;
        shown = text.substr(0, end);
    }
    std::string escaped;
    escaped.reserve(shown.size());
    for (std::size_t at = 0; at < shown.size();) {
        const std::size_t control = ControlCharacterAt(shown, at);
        if (control == 0) {
            escaped += shown[at++];
            continue;
        }
        // A control character may take several bytes, and each gets its own escape.
        for (const std::size_t end = at + control; at < end; ++at)
            AppendHexEscape(escaped, static_cast<unsigned char>(shown[at]));
    }
    if (shown.size() < text.size())
        escaped += "...";
    return escaped;
}
