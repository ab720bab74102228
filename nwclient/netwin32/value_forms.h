// The form in which each syntax's value reaches the caller's destination.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nwclient/schema.h"
#include "nwclient/tree/tree.h"

// The number of bytes that WriteValue writes for the value.
std::uint32_t ValueSize(Syntax syntax, const StoredValue& value);

// Writes the value to `destination`, at most `room` bytes of it (ValueSize
// bytes make the whole value):
// - a string: its bytes and a terminating zero;
// - an octet string: a CountedStringRecord whose pointer points at the bytes,
//   which stand right after the record;
// - an integer: a signed 32-bit integer;
// - a stream: a 32-bit unsigned count of the stream's bytes (at most 2^32 - 1);
//   the bytes themselves are read through the stream.
void WriteValue(Syntax syntax, const StoredValue& value, void* destination, std::size_t room);
