#include "fuzz/watched_input.h"

#include <sys/types.h>

#include "tests/doubles/fake_client.h"
#include "fuzz/captured_output.h"

namespace {

struct Input {
    const std::string* bytes = nullptr;
    std::size_t taken = 0;
    std::vector<InputRead>* reads = nullptr;
    const std::vector<WatchedCall>* calls = nullptr;
};

Input input;

// At most one byte a read, so that each byte the run takes is a read of its own.
ssize_t ReadOneByte(void*, char* buffer, std::size_t size)
{
    {
        const fake_memory::AllocationsAllowed allowed;
        input.reads->push_back({input.taken, PrintedSoFar(), input.calls->size()});
    }
    if (size == 0 || input.taken == input.bytes->size())
        return 0;
    buffer[0] = (*input.bytes)[input.taken++];
    return 1;
}

}  // namespace

std::FILE* WatchedInput(const std::string& bytes, std::vector<InputRead>& reads,
                        const std::vector<WatchedCall>& calls)
{
    input = {&bytes, 0, &reads, &calls};
    return fopencookie(nullptr, "r", {ReadOneByte, nullptr, nullptr, nullptr});
}
