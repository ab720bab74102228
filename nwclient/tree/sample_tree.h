// The sample tree built into the program from examples/sample-tree.json,
// served when no tree file is named.
#pragma once

#include <cstddef>

extern const unsigned char kSampleTreeText[];
extern const std::size_t kSampleTreeSize;
