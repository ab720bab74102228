// The pieces of the fuzz targets' scripts: lines of a keyword and fields
// separated by single blanks, texts with escapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text with its escapes \n, \r, \t, \0, \\ and \xHH replaced by their
// bytes; a backslash before any other character stands for that character.
std::string Unescaped(std::string_view text);

// The next field of `fields`, which loses it and the blank after it.
std::string_view NextField(std::string_view& fields);

// The next field as a whole number from `lowest` to `highest`.
std::optional<std::int64_t> NextNumber(std::string_view& fields, std::int64_t lowest, std::int64_t highest);

// `text` `count` times, as far as `budget` bytes still allow: a script's
// repeated texts together take no more than its budget, which shrinks by
// what is given.
std::string Repeated(std::size_t count, const std::string& text, std::size_t& budget);

// The command line of a run: the program's name, then the script's
// arguments, and the argument vector over them, ending in a null.
class CommandLine {
public:
    explicit CommandLine(const std::vector<std::string>& scripted);
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    int Count() const { return static_cast<int>(arguments_.size()); }
    const char* const* Vector() const { return vector_.data(); }
    // Argument 1, the object's name or a form of many; empty when there is none.
    std::string First() const { return arguments_.size() > 1 ? arguments_[1] : std::string(); }

private:
    std::vector<std::string> arguments_;
    std::vector<const char*> vector_;
};
