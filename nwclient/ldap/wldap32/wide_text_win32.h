// UTF-8, the text of the shared LDAP code, and UTF-16, the text of
// Windows' own interfaces.
#pragma once

#include <string>
#include <string_view>

std::wstring WideText(std::string_view text);
std::string Utf8Text(const wchar_t* text);  // empty for nullptr

// "Windows error N", the words for a system error code.
std::string WindowsError(unsigned long error);
