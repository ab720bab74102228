// The bytes of a text file as Windows' editors and PowerShell write UTF-16,
// for the tests of the password file: a header of its own, for the unit
// tests too.
#pragma once

#include <string>
#include <string_view>

// The byte order mark of UTF-16LE (FF FE), then each code unit low byte first.
inline std::string Utf16LeFile(std::u16string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}
