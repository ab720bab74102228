// The fuzz input of a whole run: lines of text that give the command line and
// what the scripted client answers. Each line is a keyword and its fields,
// separated by single blanks; a line that does not read as one is passed
// over, so that every input is a script.
//
//   arg TEXT                   a command-line argument after the program's name, up
//                              to its first zero byte
//   read                       the next read's result begins (the first needs none)
//   object                     as read, and the read before it holds nothing back:
//                              the Nth read writes back the iteration value -1
//                              when object begins the result of read N+1, so that
//                              each object of a list has a read of its own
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
//   name TEXT                  a line of the standard input: TEXT and a line feed
//   longname COUNT TEXT        a line of the standard input: TEXT COUNT times and a
//                              line feed
//   input TEXT                 TEXT appended to the standard input as it is, with no
//                              line feed (a last line without its line end)
//   lists                      the client can list a container (without it, and
//                              without listed lines, it has no ListContainer)
//   listed TEXT                the client can list, and lists TEXT next
//   longlisted COUNT TEXT      the client can list, and lists TEXT, COUNT times
//
// TEXT and NAME take the escapes \n, \r, \t, \0, \\ and \xHH. Every run's
// standard input holds the bytes of the name, longname and input lines, in
// their order; a run with "-" reads the objects' names from it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/doubles/fake_client.h"

struct RunScript {
    std::vector<std::string> arguments;
    std::string standardInput;
    FakeClient client;
    int failingBlock = 0;
    std::optional<std::size_t> largestAllocation;
};

RunScript ReadRunScript(std::string_view text);
