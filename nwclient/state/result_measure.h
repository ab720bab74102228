// How much of a result buffer a read result takes, by nwclient's own
// measure: 4 bytes for the attribute count; for each attribute 12 bytes and
// its name with a terminating zero; for each value 4 bytes and the value's own
// bytes (a string with its terminating zero, an octet string's bytes, 4 for an
// integer or a stream value). The measure is the same on every system.
#pragma once

#include <cstdint>
#include <vector>

#include "nwclient/state/client_state.h"

// Moves from the front of `pending` into `chunk` what fits into `capacity`:
// whole attributes, and of the first attribute that does not fit, the values
// that do. Returns false, moving nothing, when not even the first value fits
// into an empty result.
bool FillResult(const TreeObject& object, std::vector<ResultEntry>& pending, std::uint32_t capacity,
                std::vector<ResultEntry>& chunk);

// What one more attribute name takes in a request buffer.
std::uint32_t RequestNameMeasure(const char* name);

// The request buffer's own part: its name count.
inline constexpr std::uint32_t kRequestHeaderMeasure = 4;
