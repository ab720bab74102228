// The lines of a list of object names, read from a stream as they come.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string_view>

enum class NameLine {
    kNone,     // the input holds no further byte
    kRead,     // the line is held whole
    kTooLong,  // longer than the room: its first bytes are held
};

// Reads the next line of `input`, without its line end (LF, or CR LF), into
// `room`, and gives the bytes held, which are followed by a zero byte. A line
// is held up to room.size() - 2 bytes (one byte more is read into the room:
// it may be the CR of a CR LF line end, which only the byte after it tells);
// once a line is known to be longer, the rest of it is read and dropped up to
// its line end, and its first room.size() - 2 bytes are held. A last line
// without a line end counts as a line. Nothing is allocated: a line of any
// length takes no more memory than the room.
NameLine ReadNameLine(std::FILE* input, std::span<char> room, std::string_view& line);
