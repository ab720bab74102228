// The lines of a list of object names, read from a stream as they come.
#pragma once

#include <cstdio>
#include <string>

enum class NameLine {
    kNone,            // the input holds no further byte
    kRead,            // `line` holds the line
    kTooLargeToHold,  // memory ran out before its end; the line is passed over
};

// Reads the next line of `input` into `line`, without its line end (LF, or CR
// LF). A last line without a line end counts as a line. `line` is empty
// unless the answer is kRead.
NameLine ReadNameLine(std::FILE* input, std::string& line);
