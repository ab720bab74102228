/*
 * Copies one line byte by byte into a fixed room and tells a whole line, a cut line and the end of
 * input apart.
 */
#include "cli/name_lines.h"

NameLine ReadNameLine(std::FILE* input, std::span<char> room, std::string_view& line)
{
    const std::size_t longest = room.size() - 2;
    std::size_t size = 0;
    line = {};
    int byte = std::getc(input);
    if (byte == EOF) {
        room[0] = '\0';
        return NameLine::kNone;
    }
    bool passedOver = false;
    while (byte != EOF && byte != '\n') {
        if (size <= longest)
            room[size++] = static_cast<char>(byte);
        else
            passedOver = true;
        byte = std::getc(input);
    }
    // Once bytes were dropped, the last byte held is not the line's last, so a CR there is no line
    // end.
    if (byte == '\n' && !passedOver && size > 0 && room[size - 1] == '\r')
        --size;
    const NameLine read = size <= longest ? NameLine::kRead : NameLine::kTooLong;
    if (read == NameLine::kTooLong)
        size = longest;
    room[size] = '\0';
    line = {room.data(), size};
    return read;
}
