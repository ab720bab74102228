// Reading a tree file: JSON with the objects by distinguished name and the
// scripted faults. Nothing is kept from a file that is not wholly sound.
#pragma once

#include <string>
#include <string_view>

#include "nwclient/tree/tree.h"

// Fills `tree` from the JSON text, or returns false with `problem` saying
// what is wrong (a JSON error with its position, or a value that does not fit).
bool ParseTree(std::string_view text, Tree& tree, std::string& problem);

// Reads and parses the file.
bool ReadTreeFile(const char* path, Tree& tree, std::string& problem);
