// The lines of a list of object names, read from a stream as they come.
#pragma once

#include <cstdio>
#include <string>

// Reads the next line of `input` into `line`, without its line end (LF, or CR
// LF). A last line without a line end counts as a line. Returns false, with
// `line` empty, when the input holds no further byte.
bool ReadNameLine(std::FILE* input, std::string& line);
