/*
 * Takes script lines apart and builds the argument vector of a run. NextField cuts a line at its
 * blanks, NextNumber reads such a field as a bounded number, and Unescaped turns a text into its
 * bytes. Repeated draws on a budget that the caller keeps between calls.
 */
#include "fuzz/script_text.h"

#include <algorithm>

#include <charconv>

namespace {

int HexDigit(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

}  // namespace

std::string Unescaped(std::string_view text)
{
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A backslash that ends the text escapes nothing and is kept.
        if (text[at] != '\\' || at + 1 == text.size()) {
            bytes += text[at];
            continue;
        }
        const char escape = text[++at];
        switch (escape) {
        case 'n':
            bytes += '\n';
            break;
        case 'r':
            bytes += '\r';
            break;
        case 't':
            bytes += '\t';
            break;
        case '0':
            bytes += '\0';
            break;
        case 'x':
            // For \x41 this gives 4 * 16 + 1 = 65, the letter A. Without two hex digits the x
            // stands for itself and what follows is read as usual.
            if (at + 2 < text.size() && HexDigit(text[at + 1]) >= 0 && HexDigit(text[at + 2]) >= 0) {
                bytes += static_cast<char>(HexDigit(text[at + 1]) * 16 + HexDigit(text[at + 2]));
                at += 2;
            } else {
                bytes += 'x';
            }
            break;
        default:
            bytes += escape;
            break;
        }
    }
    return bytes;
}

std::string_view NextField(std::string_view& fields)
{
    const std::size_t blank = fields.find(' ');
    const std::string_view field = fields.substr(0, blank);
    fields.remove_prefix(blank == std::string_view::npos ? fields.size() : blank + 1);
    return field;
}

std::optional<std::int64_t> NextNumber(std::string_view& fields, std::int64_t lowest, std::int64_t highest)
{
    const std::string_view field = NextField(fields);
    std::int64_t number = 0;
    // from_chars may stop early, so the end is compared as well: 12a and an empty field are both
    // refused.
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), number);
    if (error != std::errc() || end != field.data() + field.size() || number < lowest || number > highest)
        return std::nullopt;
    return number;
}

std::string Repeated(std::size_t count, const std::string& text, std::size_t& budget)
{
    if (text.empty())
        return {};
    // Only whole copies are made: a budget of 10 and a text of 4 bytes allow 2, and 2 bytes stay.
    // The test for an empty text keeps this from dividing by zero.
    const std::size_t copies = std::min(count, budget / text.size());
    std::string repeated;
    repeated.reserve(copies * text.size());
    for (std::size_t copy = 0; copy < copies; ++copy)
        repeated += text;
    budget -= repeated.size();
    return repeated;
}

CommandLine::CommandLine(const std::vector<std::string>& scripted) : arguments_(scripted)
{
    // The insert comes before any c_str is taken, since it moves the strings and would leave
    // earlier pointers dangling.
    arguments_.insert(arguments_.begin(), "KAVORINE");
    for (const std::string& argument : arguments_)
        vector_.push_back(argument.c_str());
    vector_.push_back(nullptr);
}
