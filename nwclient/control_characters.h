// The control characters that no name shows and no line carries raw: C0
// (U+0000 to U+001F), DEL (U+007F) and C1 (U+0080 to U+009F, in UTF-8 the
// bytes C2 80 to C2 9F).
#pragma once

#include <cstddef>
#include <string_view>

// How many bytes the control character at `at` takes (1, or 2 for C1); 0
// when the character there is none.
inline std::size_t ControlCharacterAt(std::string_view text, std::size_t at)
{
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F)
        return 1;
    if (byte == 0xC2 && at + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[at + 1]);
        if (next >= 0x80 && next <= 0x9F)
            return 2;
    }
    return 0;
}

inline bool HoldsControlCharacter(std::string_view text)
{
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (ControlCharacterAt(text, at) != 0)
            return true;
    }
    return false;
}
