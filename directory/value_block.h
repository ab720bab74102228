// Memory for the values taken out of the read result: value blocks sized by
// the client's size query, and the read block of the notes stream.
#pragma once

#include <cstddef>

// A zero-filled block of the given size, or nullptr when none can be had.
void* ObtainBlock(std::size_t size);
void ReleaseBlock(void* block);
