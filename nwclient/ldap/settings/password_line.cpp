/*
 * Judges the first line of a password file and, where it is UTF-16LE, rewrites it as UTF-8.
 * ReadPasswordFile strips the byte order mark and line end, picks FaultOfLine or Utf8OfUtf16 by
 * the form of the bytes, and puts any fault into its message through LineFaultWords. Both forms
 * are held to kPasswordLimit bytes of UTF-8.
 */
#include "nwclient/ldap/settings/password_line.h"

LineFault FaultOfLine(std::string_view line)
{
    if (line.empty())
        return LineFault::Empty;
    if (line.size() > kPasswordLimit)
        return LineFault::TooLong;
    if (line.find('\0') != std::string_view::npos)
        return LineFault::ZeroByte;
    return LineFault::None;
}

// `out` needs room for kPasswordLimit bytes. After a fault it may hold the start of the password,
// with `size` counting it, so the caller has to wipe it.
LineFault Utf8OfUtf16(std::string_view units, char* out, std::size_t& size)
{
    size = 0;
    if (units.size() % 2 != 0)
        return LineFault::LoneByte;
    const auto unit = [&](std::size_t index) -> char32_t {
        // Without the step through unsigned char, a signed char from 0x80 up would spread its sign
        // over the higher bits.
        const auto low = static_cast<char32_t>(static_cast<unsigned char>(units[2 * index]));
        const auto high = static_cast<char32_t>(static_cast<unsigned char>(units[2 * index + 1]));
        return low | high << 8;
    };
    const std::size_t count = units.size() / 2;
    for (std::size_t index = 0; index < count; ++index) {
        char32_t point = unit(index);
        if (point == 0)
            return LineFault::ZeroByte;
        if (point >= 0xDC00 && point <= 0xDFFF)
            return LineFault::UnpairedSurrogate;
        if (point >= 0xD800 && point <= 0xDBFF) {
            // A high surrogate in last place gets 0 here, which the range test then refuses.
            const char32_t low = index + 1 < count ? unit(index + 1) : 0;
            if (low < 0xDC00 || low > 0xDFFF)
                return LineFault::UnpairedSurrogate;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
            ++index;
        }
        // The lead byte's marks by the length of the sequence, and six bits
        // in each byte after it.
        constexpr unsigned char kLeadMarks[] = {0, 0x00, 0xC0, 0xE0, 0xF0};
        const std::size_t length = point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
        // Tested before the write, so no sequence is cut short or passes the room.
        if (size + length > kPasswordLimit)
            return LineFault::TooLong;
        // 0x20AC takes three bytes: E2, then 82 and AC.
        out[size] = static_cast<char>(kLeadMarks[length] | (point >> (6 * (length - 1))));
        for (std::size_t byte = 1; byte < length; ++byte)
            out[size + byte] = static_cast<char>(0x80 | ((point >> (6 * (length - 1 - byte))) & 0x3F));
        size += length;
    }
    return size == 0 ? LineFault::Empty : LineFault::None;
}

std::string LineFaultWords(LineFault fault)
{
    switch (fault) {
    case LineFault::None:
        break;
    case LineFault::Empty:
        return "is empty";
    case LineFault::TooLong:
        return "is longer than " + std::to_string(kPasswordLimit) + " bytes in UTF-8";
    case LineFault::ZeroByte:
        return "holds a zero byte";
    case LineFault::UnpairedSurrogate:
        return "is not well-formed UTF-16 (it holds half of a surrogate pair)";
    case LineFault::LoneByte:
        return "is not well-formed UTF-16 (it ends in a lone byte)";
    }
    return "is the password";
}
