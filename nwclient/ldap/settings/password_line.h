// A password as one line of text, from a password file, the credential store
// or the terminal: what keeps a line from being one, and the words for it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A password holds at most this many bytes of UTF-8, as it is sent: UTF-16
// text is counted once converted. Its line end is not counted.
inline constexpr std::size_t kPasswordLimit = 4096;

// What keeps a line from being the password.
enum class LineFault { None, Empty, TooLong, ZeroByte, UnpairedSurrogate, LoneByte };

// The fault of a line of 8-bit text (taken as UTF-8, as it is sent), if any.
LineFault FaultOfLine(std::string_view line);

// The UTF-8 of the UTF-16LE text `units` (two bytes each), written to `out`
// (room for kPasswordLimit bytes), its size in `size`; the fault that ended
// it, if any. An empty text is LineFault::Empty.
LineFault Utf8OfUtf16(std::string_view units, char* out, std::size_t& size);

// The words that follow the password's name in a message: "is empty", "holds
// a zero byte", and so on. Not for LineFault::None.
std::string LineFaultWords(LineFault fault);
