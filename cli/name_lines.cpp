#include "cli/name_lines.h"

NameLine ReadNameLine(std::FILE* input, std::string& line, std::size_t longest)
{
    line.clear();
    int byte = std::getc(input);
    if (byte == EOF)
        return NameLine::kNone;
    // One byte more than the longest line is held: it may be the CR of a
    // CR LF line end, which only the byte after it tells.
    bool passedOver = false;
    while (byte != EOF && byte != '\n') {
        if (line.size() <= longest)
            line.push_back(static_cast<char>(byte));
        else
            passedOver = true;
        byte = std::getc(input);
    }
    if (byte == '\n' && !passedOver && !line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() <= longest)
        return NameLine::kRead;
    line.resize(longest);
    return NameLine::kTooLong;
}
