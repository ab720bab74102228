// Fuzz target: nwclient's reader of tree files, ParseTree, on any text.
// A text is accepted, or refused with a message and nothing of it kept. An
// accepted tree is then served by nwclient to whole runs of the
// program that read its first objects for every attribute, once as they are
// and once with the allocations above a size failing: the same checks hold as
// on the scripted client, no value block is left and no descriptor stays open.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run.h"
#include "directory/client/binding.h"
#include "tests/doubles/fake_client.h"
#include "nwclient/state/client_state.h"
#include "nwclient/tree/tree_file.h"
#include "fuzz/captured_output.h"
#include "fuzz/run_checks.h"
#include "fuzz/watched_client.h"

namespace {

// The standard input of a run with "-": no names, never the fuzzer's own
// standard input.
std::FILE* NoNames()
{
    static std::FILE* const empty = std::fopen("/dev/null", "r");
    return empty;
}

constexpr std::size_t kLargestBlock = std::size_t{1} << 16;
constexpr std::size_t kObjectsRead = 2;
// The allocation limit of the second run of each object, picked by the input's size.
constexpr std::size_t kAllocationLimits[] = {0, 24, 200, 4096};

// What the reader is handed: a tree of its own, which a refusal must leave as it is.
Tree UntouchedTree()
{
    Tree tree;
    tree.objects.emplace("untouched", TreeObject{{"untouched", {"untouched"}, {""}}, "untouched", {}});
    tree.faults.resultCapacity = 7;
    return tree;
}

bool IsUntouched(const Tree& tree)
{
    return tree.objects.size() == 1 && tree.objects.contains("untouched") && tree.faults.resultCapacity == 7
           && tree.faults.failures.empty() && !tree.faults.unreadableNotes && !tree.faults.reportedValueSize;
}

// The lowest descriptor number that is free.
int LowestFreeDescriptor()
{
    const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe != -1)
        close(probe);
    return probe;
}

void RunOnTree(const Tree& tree, const std::string& objectName, const std::size_t* allocationLimit)
{
    const std::vector<std::string> arguments = {"KAVORINE", objectName, "/A", "/D", "/G", "/I",
                                                "/P",       "/Q",       "/T", "/V", "/W"};
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    ResetClientState(tree);
    fake_memory::Reset();
    fake_memory::LimitBlockSize(kLargestBlock);
    ClientOperations nwclient{};
    BindClientOperations(nwclient);
    WatchedRun run;
    run.objectName = objectName;
    run.calls.reserve(64);
    const ClientOperations watched = WatchedClient(nwclient, run.calls);
    std::FILE* const names = NoNames();  // opened before the count of free descriptors
    const int freeBefore = LowestFreeDescriptor();

    StartCapture();
    if (allocationLimit != nullptr)
        fake_memory::FailAllocationsAbove(*allocationLimit);
    run.status = RunKavorine(static_cast<int>(arguments.size()), argv.data(), watched, names);
    fake_memory::StopFailingAllocations();
    run.output = EndCapture();

    RequireSoundEnd(run);
    Require(fake_memory::BlocksHeld() == 0, "a value block or the read block was left");
    Require(LowestFreeDescriptor() == freeBefore, "a descriptor was left open");
    fake_memory::Reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Tree tree = UntouchedTree();
    std::string problem;
    if (!ParseTree(text, tree, problem)) {
        Require(!problem.empty(), "a tree refused without a message");
        Require(IsUntouched(tree), "a refused tree left something of itself");
        return 0;
    }

    std::vector<std::string> names;
    for (const auto& [key, object] : tree.objects) {
        if (names.size() == kObjectsRead)
            break;
        // The name as an argument of a process gives it: up to its first zero byte.
        const std::string name = "." + key;
        names.push_back(name.substr(0, name.find('\0')));
    }
    if (names.empty())
        names.push_back(".nobody");
    const std::size_t allocationLimit = kAllocationLimits[size % std::size(kAllocationLimits)];
    for (const std::string& name : names) {
        RunOnTree(tree, name, nullptr);
        RunOnTree(tree, name, &allocationLimit);
    }
    return 0;
}
