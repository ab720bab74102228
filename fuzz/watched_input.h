// A run's standard input, served from memory one byte a read, with a note of
// each read: how many bytes the run had taken before it, and how much it had
// printed and how many client calls it had made by then.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/watched_client.h"

struct InputRead {
    std::size_t taken;  // bytes read before it: the input's size for a read at its end
    std::size_t printedBefore;
    std::size_t callsBefore;
};

// A stream that reads `bytes`, noting each read in `reads`; `calls` are the
// run's watched client calls. All three must outlive the stream, which the
// caller closes with std::fclose.
std::FILE* WatchedInput(const std::string& bytes, std::vector<InputRead>& reads,
                        const std::vector<WatchedCall>& calls);
