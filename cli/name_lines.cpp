#include "cli/name_lines.h"

bool ReadNameLine(std::FILE* input, std::string& line)
{
    line.clear();
    int byte = std::getc(input);
    if (byte == EOF)
        return false;
    while (byte != EOF && byte != '\n') {
        line.push_back(static_cast<char>(byte));
        byte = std::getc(input);
    }
    if (byte == '\n' && !line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}
