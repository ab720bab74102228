// Memory for values in the tests: counts what is held and fails the block it
// is told to fail.
#include <cstdlib>
#include <set>

#include "directory/client/fake_client.h"
#include "directory/value_block.h"

namespace {
int blocksObtained = 0;
int failingBlock = 0;
std::size_t lastBlockSize = 0;
std::set<void*> held;
}  // namespace

void* ObtainBlock(std::size_t size)
{
    ++blocksObtained;
    lastBlockSize = size;
    if (blocksObtained == failingBlock)
        return nullptr;
    void* block = std::calloc(size, 1);
    held.insert(block);
    return block;
}

void ReleaseBlock(void* block)
{
    held.erase(block);
    std::free(block);
}

namespace fake_memory {

void Reset()
{
    blocksObtained = 0;
    failingBlock = 0;
    lastBlockSize = 0;
    held.clear();
}

void FailBlock(int blockNumber)
{
    failingBlock = blockNumber;
}

int BlocksHeld()
{
    return static_cast<int>(held.size());
}

std::size_t LastBlockSize()
{
    return lastBlockSize;
}

}  // namespace fake_memory
