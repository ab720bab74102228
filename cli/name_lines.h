// The lines of a list of object names, read from a stream as they come.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

enum class NameLine {
    kNone,     // the input holds no further byte
    kRead,     // `line` holds the line
    kTooLong,  // longer than `longest` bytes: `line` holds its first `longest`
};

// Reads the next line of `input`, without its line end (LF, or CR LF), into
// `line`, which never holds more than `longest` + 1 bytes however long the
// line is: once a line is known to be longer than `longest` bytes, the rest of
// it is read and dropped up to its line end. A last line without a line end
// counts as a line.
NameLine ReadNameLine(std::FILE* input, std::string& line, std::size_t longest);
