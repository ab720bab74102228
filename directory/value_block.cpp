/*
 * Takes blocks from the C heap; calloc zero-fills them.
 */
#include "directory/value_block.h"

#include <cstdlib>

void* ObtainBlock(std::size_t size)
{
    return std::calloc(size, 1);
}

void ReleaseBlock(void* block)
{
    std::free(block);
}
