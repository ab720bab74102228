// Memory for the values taken out of the read result: value blocks sized by
// the client's size query, and the read block of the notes stream.
#pragma once

#include <cstddef>
#include <memory>

// A zero-filled block of the given size, or nullptr when none can be had.
void* ObtainBlock(std::size_t size);
void ReleaseBlock(void* block);

struct BlockRelease {
    void operator()(void* block) const { ReleaseBlock(block); }
};

// A block that is released when it goes out of scope.
using HeldBlock = std::unique_ptr<void, BlockRelease>;
