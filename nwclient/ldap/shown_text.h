// Text from outside the program (a URL or name from the settings, the
// server's words, DNs and URLs) as nwclient's line on standard error
// shows it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How much of one text that the server sent a line shows.
inline constexpr std::size_t kShownServerText = 256;

// Each control character (control_characters.h) as a backslash and the two
// hex digits of each of its bytes, as a DN escapes them (a line feed is \0A),
// so that the text stays on its line and sends the terminal no command. Text
// of more than `limit` bytes is cut there (never inside a UTF-8 sequence) and
// ends in "...".
std::string ShownText(std::string_view text, std::size_t limit = std::string_view::npos);

// Appends the byte as a backslash and its two hex digits, upper case.
void AppendHexEscape(std::string& text, unsigned char byte);

// The value of a hex digit of either letter case; -1 for any other character.
inline int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
