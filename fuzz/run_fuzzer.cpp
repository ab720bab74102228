// Fuzz target: the whole run, RunKavorine, on the scripted client, told by the
// input (fuzz/run_script.h) what to answer and what its standard input holds.
// After each run it checks what must always hold and aborts on a breach.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/run.h"
#include "tests/doubles/fake_client.h"
#include "fuzz/captured_output.h"
#include "fuzz/run_checks.h"
#include "fuzz/script_text.h"
#include "fuzz/run_script.h"
#include "fuzz/watched_client.h"
#include "fuzz/watched_input.h"

namespace {

// A larger value block than this cannot be had, as on a machine whose memory
// is used up.
constexpr std::size_t kLargestBlock = std::size_t{1} << 16;

const std::vector<std::string> kTeardown = {"FreeBuffer(18)", "FreeBuffer(17)", "FreeContext(112)",
                                            "FreeUnicodeTables()"};

NWStatus ScriptedStatus(const FakeClient& client, const std::string& operation, int call)
{
    const auto scripted = client.failures.find(operation);
    if (scripted == client.failures.end())
        return 0;
    const auto status = scripted->second.find(call);
    return status == scripted->second.end() ? 0 : status->second;
}

bool EndsWith(const std::vector<std::string>& calls, const std::vector<std::string>& tail)
{
    return calls.size() >= tail.size()
           && std::equal(tail.begin(), tail.end(), calls.end() - static_cast<std::ptrdiff_t>(tail.size()));
}

// The releases that the end of this run must make, last of all its calls.
std::vector<std::string> ExpectedReleases(const FakeClient& client)
{
    const std::size_t allocations = client.CallsTo("NWDSAllocBuf").size();
    if (allocations == 0)
        return {};  // the run ended before the buffer set-up
    if (ScriptedStatus(client, "NWDSAllocBuf", 1) != 0)
        return {"FreeContext(112)", "FreeUnicodeTables()"};
    if (ScriptedStatus(client, "NWDSInitBuf", 1) != 0 || ScriptedStatus(client, "NWDSAllocBuf", 2) != 0)
        return {"FreeBuffer(17)", "FreeContext(112)", "FreeUnicodeTables()"};
    return kTeardown;
}

void RequireReleases(const FakeClient& client)
{
    const std::vector<std::string> expected = ExpectedReleases(client);
    Require(client.CallsTo("Free") == expected, "not exactly the releases of what the run obtained");
    Require(EndsWith(client.calls, expected), "a client call after the releases");
    Require(fake_memory::BlocksHeld() == 0, "a value block or the read block was left");
    Require(client.handlesOpen == 0, "a stream handle was left open");
    Require(client.descriptorsOpen == 0, "a descriptor was left open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RunScript script = ReadRunScript(std::string_view(reinterpret_cast<const char*>(data), size));
    fake_memory::Reset();
    fake_memory::LimitBlockSize(kLargestBlock);
    fake_memory::FailBlock(script.failingBlock);

    const CommandLine commandLine(script.arguments);

    WatchedRun run;
    run.objectName = commandLine.First();
    run.calls.reserve(64);
    run.standardInput = script.standardInput;
    const ClientOperations scripted = InstallFakeClient(script.client);
    const ClientOperations watched = WatchedClient(scripted, run.calls);
    // The script's standard input, never the fuzzer's own.
    std::FILE* const names = WatchedInput(run.standardInput, run.inputReads, run.calls);
    Require(names != nullptr, "no stream for the standard input");

    StartCapture();
    if (script.largestAllocation)
        fake_memory::FailAllocationsAbove(*script.largestAllocation);
    run.status = RunKavorine(commandLine.Count(), commandLine.Vector(), watched, names);
    fake_memory::StopFailingAllocations();
    run.output = EndCapture();
    std::fclose(names);

    RequireSoundEnd(run);
    RequireReleases(script.client);
    fake_memory::Reset();
    return 0;
}
