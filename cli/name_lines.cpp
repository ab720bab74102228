#include "cli/name_lines.h"

#include <new>

NameLine ReadNameLine(std::FILE* input, std::string& line)
{
    line.clear();
    int byte = std::getc(input);
    if (byte == EOF)
        return NameLine::kNone;
    try {
        while (byte != EOF && byte != '\n') {
            line.push_back(static_cast<char>(byte));
            byte = std::getc(input);
        }
    } catch (const std::bad_alloc&) {
        std::string().swap(line);
        while (byte != EOF && byte != '\n')
            byte = std::getc(input);
        return NameLine::kTooLargeToHold;
    }
    if (byte == '\n' && !line.empty() && line.back() == '\r')
        line.pop_back();
    return NameLine::kRead;
}
