/*
 * Converts text between UTF-8 and UTF-16 and words a system error code. Both conversions call the
 * Windows function twice, first for the size and then for the text, and give an empty string when
 * no size comes back.
 */
#include "nwclient/ldap/wldap32/wide_text_win32.h"

#include <windows.h>

#include <cwchar>

std::wstring WideText(std::string_view text)
{
    if (text.empty())
        return {};
    // The length is passed explicitly, so `text` needs no terminator and the size counts none. The
    // two bytes of "é" give a size of 1.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string Utf8Text(const wchar_t* text)
{
    if (text == nullptr || *text == L'\0')
        return {};
    const int length = static_cast<int>(std::wcslen(text));
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::string WindowsError(unsigned long error)
{
    return "Windows error " + std::to_string(error);
}
