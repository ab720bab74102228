// Memory for texts in the tests: operator new, which fails for allocations
// above a size when told to, so that the program's handling of std::bad_alloc
// can be seen. The scripted client's own allocations never fail.
#include <cstdint>
#include <cstdlib>
#include <new>

#include "tests/doubles/fake_client.h"

namespace {
std::size_t largestAllocation = SIZE_MAX;
int allowedDepth = 0;

void* Allocate(std::size_t size)
{
    if (size > largestAllocation && allowedDepth == 0)
        throw std::bad_alloc();
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}
}  // namespace

namespace fake_memory {

void FailAllocationsAbove(std::size_t bytes)
{
    largestAllocation = bytes;
}

void StopFailingAllocations()
{
    largestAllocation = SIZE_MAX;
}

AllocationsAllowed::AllocationsAllowed()
{
    ++allowedDepth;
}

AllocationsAllowed::~AllocationsAllowed()
{
    --allowedDepth;
}

}  // namespace fake_memory

void* operator new(std::size_t size)
{
    return Allocate(size);
}

void* operator new[](std::size_t size)
{
    return Allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
