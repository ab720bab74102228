// The pieces of the fuzz targets' scripts: lines of a keyword and fields
// separated by single blanks, texts with escapes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The text with its escapes \n, \r, \t, \0, \\ and \xHH replaced by their
// bytes; a backslash before any other character stands for that character.
std::string Unescaped(std::string_view text);

// The next field of `fields`, which loses it and the blank after it.
std::string_view NextField(std::string_view& fields);

// The next field as a whole number from `lowest` to `highest`.
std::optional<std::int64_t> NextNumber(std::string_view& fields, std::int64_t lowest, std::int64_t highest);
