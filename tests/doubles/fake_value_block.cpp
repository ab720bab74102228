// Memory for values in the tests: counts what is held and fails the block it
// is told to fail, and any block larger than its limit.
#include <cstdint>
#include <cstdlib>
#include <set>

#include "tests/doubles/fake_client.h"
#include "directory/value_block.h"

namespace {
int blocksObtained = 0;
int failingBlock = 0;
std::size_t largestBlock = SIZE_MAX;
std::size_t lastBlockSize = 0;
std::set<void*> held;
}  // namespace

void* ObtainBlock(std::size_t size)
{
    const fake_memory::AllocationsAllowed allowed;  // for the bookkeeping
    ++blocksObtained;
    lastBlockSize = size;
    if (blocksObtained == failingBlock || size > largestBlock)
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
    largestBlock = SIZE_MAX;
    lastBlockSize = 0;
    held.clear();
    StopFailingAllocations();
}

void FailBlock(int blockNumber)
{
    failingBlock = blockNumber;
}

void LimitBlockSize(std::size_t bytes)
{
    largestBlock = bytes;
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
