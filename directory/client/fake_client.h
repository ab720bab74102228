// A scripted client for the tests. It records every call with its arguments,
// fails the calls it is told to fail, and serves the read results it is given:
// one list of attributes for each read, the later lists held back behind the
// iteration value.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "directory/client/client_operations.h"

// The syntax identifier says in which form a value is delivered.
enum FakeSyntax : std::uint32_t {
    kFakeString = 3,    // zero-terminated text written to the destination
    kFakeInteger = 8,   // a signed 32-bit integer, given here in decimal
    kFakeCounted = 9,   // a counted-string record at the start of the block
    kFakeStream = 21,   // a small stream value; the bytes come from the stream
};

struct FakeAttribute {
    std::string name;
    std::uint32_t syntaxId;
    std::vector<std::string> values;
};

inline constexpr NWContextHandle kFakeContext = 0x70;
inline constexpr NWBuffer kFakeRequestBuffer = 0x11;  // the first buffer allocated
inline constexpr NWBuffer kFakeResultBuffer = 0x12;   // the second
inline constexpr NWStreamHandle kFakeStreamHandle = 0x5A;
inline constexpr int kFakeDescriptor = 9;

struct FakeClient {
    // One entry per read; an empty list makes that read answer -603.
    std::vector<std::vector<FakeAttribute>> results{{}};

    // Operation name -> call number (1 for the first call) -> status.
    std::map<std::string, std::map<int, NWStatus>> failures;

    // The notes stream.
    std::string notes;
    int largestRead = 4096;      // a read delivers at most this many bytes
    int failingRead = 0;         // this read (1 for the first) fails; 0 for none
    bool descriptorFails = false;

    // Every call, in order, as "Name(arg,arg,...)".
    std::vector<std::string> calls;

    void Fail(const std::string& operation, NWStatus status, int callNumber = 1)
    {
        failures[operation][callNumber] = status;
    }

    // The calls that release or close something, in order.
    std::vector<std::string> Releases() const;
    // The calls whose names start with `prefix`, in order.
    std::vector<std::string> CallsTo(const std::string& prefix) const;

    // Bookkeeping of the fake itself.
    std::map<std::string, int> callCounts;
    std::size_t attributeIndex = 0;  // of the next name fetch
    std::size_t valueIndex = 0;      // of the next value fetch
    std::size_t notesOffset = 0;
    int readsDone = 0;
    std::uint32_t buffersAllocated = 0;
};

// Makes `fake` the client that the returned operations act on.
ClientOperations InstallFakeClient(FakeClient& fake);

// Memory for values, scripted for the tests.
namespace fake_memory {
void Reset();
void FailBlock(int blockNumber);  // 1 for the first block obtained
int BlocksHeld();
std::size_t LastBlockSize();
}  // namespace fake_memory
