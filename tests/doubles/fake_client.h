// A scripted client for the tests. It records every call with its arguments,
// fails the calls it is told to fail, and serves the read results it is given:
// one list of attributes for each read, the later lists held back behind the
// iteration value. It can also be told to misbehave: to answer counts, sizes,
// records, iteration values and stream reads that disagree with what it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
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

// A counted-string record written in place of the one that fits the value: its
// pointer is the value's destination moved by `dataOffset` bytes (which may lie
// outside the destination), or null.
struct FakeRecord {
    std::uint32_t length = 0;
    std::optional<std::ptrdiff_t> dataOffset;
};

struct FakeClient {
    // One entry per read; an empty list makes that read answer -603.
    std::vector<std::vector<FakeAttribute>> results{{}};

    // Operation name -> call number (1 for the first call) -> status.
    std::map<std::string, std::map<int, NWStatus>> failures;

    // What ListContainer gives, a name a call; none: the client has no such
    // operation.
    std::optional<std::vector<std::string>> listedNames;

    // The notes stream.
    std::string notes;
    int largestRead = 4096;      // a read delivers at most this many bytes
    int failingRead = 0;         // this read (1 for the first) fails; 0 for none
    bool descriptorFails = false;

    // Answers that disagree with what the client holds, by the number of the
    // call (1 for the first call of that operation).
    std::map<int, std::uint32_t> reportedCounts;       // NWDSGetAttrCount
    std::map<int, std::uint32_t> reportedValueCounts;  // NWDSGetAttrName
    std::map<int, std::uint32_t> reportedSizes;        // NWDSComputeAttrValSize
    std::map<int, FakeRecord> writtenRecords;          // NWDSGetAttrVal, at the start of the value
    std::map<int, std::int32_t> iterationValues;       // NWDSRead, written back
    std::map<int, int> deliveredCounts;                // ReadDescriptor, answered
    // Whatever the size query answered, a value fetch writes at most that many
    // bytes of the value's form; a stream read writes at most the count asked
    // for. A client that writes more than that is beyond any caller's defence.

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
    std::size_t namesListed = 0;
    std::uint32_t buffersAllocated = 0;
    std::optional<std::uint32_t> answeredSize;  // of the value at hand, by the last size query
    int handlesOpen = 0;      // stream handles not yet closed, with or without a descriptor
    int descriptorsOpen = 0;  // descriptors not yet closed
};

// Makes `fake` the client that the returned operations act on.
ClientOperations InstallFakeClient(FakeClient& fake);

// Memory for values and texts, scripted for the tests.
namespace fake_memory {
void Reset();  // also ends FailAllocationsAbove
void FailBlock(int blockNumber);  // 1 for the first block obtained
void LimitBlockSize(std::size_t bytes);  // no larger block can be had
int BlocksHeld();
std::size_t LastBlockSize();

// From now on, an allocation through operator new of more than `bytes` bytes
// fails with std::bad_alloc, except while an AllocationsAllowed is held.
void FailAllocationsAbove(std::size_t bytes);
void StopFailingAllocations();

// Held around the work of a scripted client, whose own allocations never fail.
struct AllocationsAllowed {
    AllocationsAllowed();
    ~AllocationsAllowed();
    AllocationsAllowed(const AllocationsAllowed&) = delete;
    AllocationsAllowed& operator=(const AllocationsAllowed&) = delete;
};
}  // namespace fake_memory
