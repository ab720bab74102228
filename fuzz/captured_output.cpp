/*
 * Swaps stdout and stderr for memory streams between StartCapture and EndCapture. The state is
 * global, so captures cannot be nested.
 */
#include "fuzz/captured_output.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct MemoryStream {
    std::FILE* stream = nullptr;
    char* bytes = nullptr;
    std::size_t size = 0;
};

MemoryStream output;
MemoryStream errors;
std::FILE* realOutput = nullptr;
std::FILE* realErrors = nullptr;

void Open(MemoryStream& memory)
{
    memory = {};
    memory.stream = open_memstream(&memory.bytes, &memory.size);
    if (memory.stream == nullptr)
        std::abort();
}

std::string Close(MemoryStream& memory)
{
    // Closing brings bytes and size up to date; the buffer then belongs to this code and must be
    // freed.
    std::fclose(memory.stream);
    std::string text(memory.bytes, memory.size);
    std::free(memory.bytes);
    memory = {};
    return text;
}

}  // namespace

// The C library's stdout and stderr are variables that may be set.
void StartCapture()
{
    Open(output);
    Open(errors);
    realOutput = stdout;
    realErrors = stderr;
    stdout = output.stream;
    stderr = errors.stream;
}

std::size_t PrintedSoFar()
{
    // The stream updates size only on a flush or close.
    std::fflush(output.stream);
    return output.size;
}

CapturedOutput EndCapture()
{
    // Restored first, so neither variable points to a closed stream.
    stdout = realOutput;
    stderr = realErrors;
    CapturedOutput captured;
    captured.printed = Close(output);
    captured.errors = Close(errors);
    return captured;
}
