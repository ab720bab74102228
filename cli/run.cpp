#include "cli/run.h"

#include <cstdio>
#include <cstring>

#include "cli/usage.h"
#include "directory/context.h"
#include "directory/extraction.h"
#include "directory/read_request.h"
#include "report/catalogue.h"
#include "report/report_line.h"

namespace {

constexpr std::size_t kNameSize = 260;  // at most 259 characters and a zero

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

// Reads the object and extracts what came back, reading on while the client
// holds results back. Returns 0, or 1 after a message.
int ReadRequestedAttributes(const ClientOperations& client, const DirectoryContext& context,
                            const char* objectName, char* attributeName, AttributeSlots& slots)
{
    std::int32_t iterationValue = kNoMoreIterations;
    do {
        const int outcome = ReadObjectAttributes(client, context, iterationValue, objectName);
        if (outcome == kReadFailed)
            return 1;
        if (outcome == kReadFoundNothing)
            return 0;
        const std::uint32_t count =
            CountReturnedAttributes(client, context.contextHandle, context.resultBuffer, objectName);
        if (ExtractAttributeValues(client, context, objectName, attributeName, count, slots) != 0)
            return 1;
    } while (iterationValue != kNoMoreIterations);
    return 0;
}

// Everything between the buffer set-up and the teardown.
int RequestReadAndReport(const ClientOperations& client, const DirectoryContext& context, const char* objectName,
                         int argc, const char* const* argv, AttributeSlots& slots)
{
    char attributeName[kNameSize] = {};
    if (RequestAttributes(client, context, objectName, attributeName, argc, argv, slots) != 0)
        return 1;
    if (ReadRequestedAttributes(client, context, objectName, attributeName, slots) != 0)
        return 1;
    PrintReport(objectName, slots);
    return 0;
}

}  // namespace

int RunKavorine(int argc, const char* const* argv, const ClientOperations& client)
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
    const int status = RequestReadAndReport(client, context, objectName, argc, argv, slots);
    ReleaseDirectoryContext(client, context);
    return status;
}
