#include "cli/run.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "cli/name_lines.h"
#include "cli/usage.h"
#include "directory/context.h"
#include "directory/extraction.h"
#include "directory/read_request.h"
#include "report/catalogue.h"
#include "report/report_line.h"

namespace {

constexpr std::size_t kNameSize = kObjectNameSize;  // at most 259 characters and a zero

// Standard output, written out after each object of a list and at the end of
// the run. Its first failure's errno is kept for the run's one line about it
// on standard error.
class StandardOutput {
public:
    // Writes out what standard output holds. Returns false once that has
    // failed, now or before.
    bool WrittenOut()
    {
        if (failure_)
            return false;
        errno = 0;
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            failure_ = errno;
        return !failure_;
    }

    void SayWhyItFailed() const
    {
        const char* reason = *failure_ != 0 ? std::strerror(*failure_) : "cannot be written";
        std::fprintf(stderr, "kavorine: standard output: %s\n", reason);
    }

private:
    std::optional<int> failure_;
};

// The container name that the client lists for argument 1 of the container
// form ("*." and the container's name: what follows) or of the subtree form
// ("**.": the name with one "*." kept before it); nothing for other forms.
const char* ListedContainerName(const char* argument)
{
    if (std::strncmp(argument, "**.", 3) == 0)
        return argument + 1;
    if (std::strncmp(argument, "*.", 2) == 0)
        return argument + 2;
    return nullptr;
}

bool IsHelpWord(const char* argument)
{
    for (const char* word : {"/?", "HELP", "help", "Help"}) {
        if (std::strcmp(argument, word) == 0)
            return true;
    }
    return false;
}

void PrintStartupFailure(const StartupResult& startup)
{
    const unsigned status = static_cast<unsigned>(startup.status);
    switch (startup.failedStep) {
    case StartupStep::ClientInitialisation:
        std::printf("\nNWCallsInit returned %X", status);
        break;
    case StartupStep::UnicodeTables:
        std::printf("\nNWInitUnicodeTables error %X \n", status);
        break;
    case StartupStep::ContextCreation:
        std::printf("\nNWDSCreateContextHandle failed");
        break;
    case StartupStep::Complete:
        break;
    }
}

// Adds the request name of each switch's row once. Returns 0, or 1 after a
// message.
int RequestAttributes(const ClientOperations& client, const DirectoryContext& context, const char* objectName,
                      char* attributeName, int argc, const char* const* argv, AttributeSlots& slots)
{
    for (int argument = 2; argument < argc; ++argument) {
        const std::optional<std::size_t> row = FindBySwitch(argv[argument]);
        if (!row) {
            std::printf("\nError! %s- Parameter %s is invalid.", objectName, argv[argument]);
            return 1;
        }
        AttributeSlot& slot = slots[*row];
        if (slot.hitCount > 0)
            continue;
        std::snprintf(attributeName, kNameSize, "%s", AttributeCatalogue[*row].requestName);
        if (AddAttributeName(client, context.contextHandle, context.requestBuffer, attributeName, objectName) != 0)
            return 1;
        slot.hitCount = 1;
    }
    return 0;
}

enum ObjectOutcome {
    kObjectRead,    // the slots hold what came back
    kObjectFailed,  // message printed; a later object may still be read
    kRunEnds,       // message printed; no later object can be read
};

// Reads the object and extracts what came back, reading on while the client
// holds results back.
ObjectOutcome ReadRequestedAttributes(const ClientOperations& client, const DirectoryContext& context,
                                      const char* objectName, char* attributeName, AttributeSlots& slots)
{
    std::int32_t iterationValue = kNoMoreIterations;
    do {
        const int outcome = ReadObjectAttributes(client, context, iterationValue, objectName);
        if (outcome == kReadServerLost)
            return kRunEnds;
        if (outcome == kReadFailed)
            return kObjectFailed;
        if (outcome == kReadFoundNothing)
            return kObjectRead;
        const std::uint32_t count =
            CountReturnedAttributes(client, context.contextHandle, context.resultBuffer, objectName);
        if (ExtractAttributeValues(client, context, objectName, attributeName, count, slots) != 0)
            return kObjectFailed;
    } while (iterationValue != kNoMoreIterations);
    return kObjectRead;
}

// Reads the object afresh with the request's attributes and prints its
// report line.
ObjectOutcome ReportObject(const ClientOperations& client, const DirectoryContext& context, const char* objectName,
                           char* attributeName, const AttributeSlots& requested, AttributeSlots& slots)
{
    slots = requested;
    const ObjectOutcome outcome = ReadRequestedAttributes(client, context, objectName, attributeName, slots);
    if (outcome == kObjectRead)
        PrintReport(objectName, slots);
    return outcome;
}

// Checks a line of the list and copies it into `objectName`. Returns false
// after its message when the line cannot be an object's name: a line too long
// for a name is shown by its first kNameSize - 1 bytes and "...".
bool TakeNameLine(NameLine read, std::string_view line, char* objectName)
{
    // The line is followed by a zero byte: it is printed up to its first.
    if (read == NameLine::kTooLong) {
        std::printf("\nError! %s...- Object name is too long.", line.data());
        return false;
    }
    if (line.find('\0') != std::string_view::npos) {
        std::printf("\nError! %s- Object name holds a zero byte.", line.data());
        return false;
    }
    std::snprintf(objectName, kNameSize, "%s", line.data());
    return true;
}

// The names form: each line of `names` is read, reported and written out
// before the next one is read; no line is read once standard output has
// failed. `listName` ("-") names the list in its messages.
int ReportEachNamedObject(const ClientOperations& client, const DirectoryContext& context, const char* listName,
                          char* attributeName, const AttributeSlots& requested, std::FILE* names,
                          AttributeSlots& slots, StandardOutput& output)
{
    int status = 0;
    // Room for the longest name, one byte more and a zero byte.
    std::array<char, kNameSize + 1> room{};
    std::string_view line;
    for (NameLine read; (read = ReadNameLine(names, room, line)) != NameLine::kNone;) {
        if (read == NameLine::kRead && line.empty())
            continue;
        char objectName[kNameSize];
        ObjectOutcome outcome = kObjectFailed;
        if (TakeNameLine(read, line, objectName))
            outcome = ReportObject(client, context, objectName, attributeName, requested, slots);
        if (outcome != kObjectRead)
            status = 1;
        if (outcome == kRunEnds || !output.WrittenOut())
            return 1;
    }
    if (std::ferror(names)) {
        std::printf("\nError! %s- The list of names cannot be read.", listName);
        return 1;
    }
    return status;
}

// The container form: the client lists the container's objects together
// with their values, and each one is read, reported and written out in the
// listing's order, until standard output fails. `pattern` ("*." and the
// container's name, or "**." for the container's subtree) names the listing
// in its messages.
int ReportEachObjectOfTheContainer(const ClientOperations& client, const DirectoryContext& context,
                                   const char* pattern, char* attributeName, const AttributeSlots& requested,
                                   AttributeSlots& slots, StandardOutput& output)
{
    if (client.ListContainer == nullptr) {
        std::printf("\nError! %s- This NetWare client cannot list a container.", pattern);
        return 1;
    }
    const char* const containerName = ListedContainerName(pattern);

    int status = 0;
    std::int32_t iterationHandle = kNoMoreIterations;
    do {
        char objectName[kNameSize] = {};
        const NWStatus listed =
            client.ListContainer(context.contextHandle, containerName, context.requestBuffer, &iterationHandle,
                                 objectName);
        objectName[kNameSize - 1] = '\0';
        if (listed == kListedNameTooLong) {
            std::printf("\nError! %s- A listed object's name is too long.", pattern);
            status = 1;
        } else if (listed == kListedNameUnreadable) {
            std::printf("\nError! %s- A listed object has no name that can be read.", pattern);
            status = 1;
        } else if (listed != 0) {
            std::printf("\nError! %s- ListContainer returned %d.", pattern, static_cast<int>(listed));
            return 1;
        } else if (objectName[0] == '\0') {
            break;  // nothing (more) in the container
        } else {
            const ObjectOutcome outcome =
                ReportObject(client, context, objectName, attributeName, requested, slots);
            if (outcome != kObjectRead)
                status = 1;
            if (outcome == kRunEnds)
                return 1;
        }
        if (!output.WrittenOut())
            return 1;
    } while (iterationHandle != kNoMoreIterations);
    return status;
}

int RunCommandLine(int argc, const char* const* argv, const ClientOperations& client, std::FILE* names,
                   StandardOutput& output)
{
    AttributeSlots slots{};
    DirectoryContext context;

    const StartupResult startup = StartDirectoryClient(client, context);
    if (startup.failedStep != StartupStep::Complete) {
        PrintStartupFailure(startup);
        return 1;
    }

    if (argc < 2 || IsHelpWord(argv[1])) {
        PrintUsage();
        return 1;
    }
    if (std::strlen(argv[1]) >= kNameSize) {
        std::printf("\nError! %s- Object name is too long.", argv[1]);
        return 1;
    }
    char objectName[kNameSize];
    std::snprintf(objectName, sizeof objectName, "%s", argv[1]);

    if (argc < 3) {
        std::printf("\nError! %s- Must specify a parameter.", objectName);
        return 1;
    }

    if (PrepareReadBuffers(client, context, objectName) != 0)
        return 1;
    // The request holds the switches' names once, for every object of a list.
    char attributeName[kNameSize] = {};
    int status = RequestAttributes(client, context, objectName, attributeName, argc, argv, slots);
    if (status == 0) {
        const AttributeSlots requested = slots;
        if (std::strcmp(objectName, "-") == 0)
            status = ReportEachNamedObject(client, context, objectName, attributeName, requested, names, slots,
                                           output);
        else if (ListedContainerName(objectName) != nullptr)
            status = ReportEachObjectOfTheContainer(client, context, objectName, attributeName, requested, slots,
                                                    output);
        else if (ReportObject(client, context, objectName, attributeName, requested, slots) != kObjectRead)
            status = 1;
    }
    ReleaseDirectoryContext(client, context);
    return status;
}

}  // namespace

int RunKavorine(int argc, const char* const* argv, const ClientOperations& client, std::FILE* names)
{
    StandardOutput output;
    const int status = RunCommandLine(argc, argv, client, names, output);
    if (!output.WrittenOut()) {
        output.SayWhyItFailed();
        return 1;
    }
    return status;
}
