// The fuzz input of a whole run: lines of text that give the command line and
// what the scripted client answers. Each line is a keyword and its fields,
// separated by single blanks; a line that does not read as one is passed
// over, so that every input is a script.
//
//   arg TEXT                   a command-line argument after the program's name, up
//                              to its first zero byte
//   read                       the next read's result begins (the first needs none)
//   attr SYNTAX NAME           an attribute of that result
//   value TEXT                 a value of the last attribute
//   long COUNT TEXT            a value of the last attribute: TEXT, COUNT times
//   notes TEXT                 bytes appended to the notes stream
//   fill COUNT TEXT            TEXT appended COUNT times to the notes stream
//   fail OPERATION CALL STATUS the CALLth call of the operation gives STATUS
//   count CALL N               the CALLth attribute count answers N
//   values CALL N              the CALLth name fetch gives the value count N
//   size CALL N                the CALLth size query answers N
//   record CALL LENGTH OFFSET  the CALLth value fetch writes this counted-string
//                              record: the pointer OFFSET bytes from the value's
//                              destination, or null for "null"
//   iteration CALL N           the CALLth read writes back the iteration value N
//   deliver CALL N             the CALLth stream read answers N
//   largest N                  a stream read delivers at most N bytes
//   failread N                 the Nth stream read fails
//   nodescriptor               the stream handle gets no descriptor
//   noblock N                  the Nth value block cannot be had
//   nomemory BYTES             allocations of more than BYTES bytes fail
//
// TEXT and NAME take the escapes \n, \r, \t, \0, \\ and \xHH.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/doubles/fake_client.h"

struct RunScript {
    std::vector<std::string> arguments;
    FakeClient client;
    int failingBlock = 0;
    std::optional<std::size_t> largestAllocation;
};

RunScript ReadRunScript(std::string_view text);
