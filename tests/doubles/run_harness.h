// Runs the whole program on a scripted client and captures what it prints.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/run.h"
#include "tests/doubles/fake_client.h"

struct RunOutput {
    std::string printed;
    int status;
};

inline RunOutput RunWith(FakeClient& fake, std::vector<std::string> arguments, std::FILE* names = stdin)
{
    arguments.insert(arguments.begin(), "KAVORINE");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    const ClientOperations client = InstallFakeClient(fake);
    testing::internal::CaptureStdout();
    const int status = RunKavorine(static_cast<int>(arguments.size()), argv.data(), client, names);
    const fake_memory::AllocationsAllowed allowed;  // the capture's own memory, whatever the test limits
    return {testing::internal::GetCapturedStdout(), status};
}

// The run with these bytes as its standard input. `unread` receives how many
// of them the run left unread.
inline RunOutput RunWithNames(FakeClient& fake, std::vector<std::string> arguments, const std::string& names,
                              long* unread = nullptr)
{
    std::FILE* input = std::tmpfile();
    EXPECT_NE(input, nullptr);
    if (input == nullptr)
        return {"", -1};
    std::fwrite(names.data(), 1, names.size(), input);
    std::rewind(input);
    const RunOutput run = RunWith(fake, std::move(arguments), input);
    if (unread != nullptr)
        *unread = static_cast<long>(names.size()) - std::ftell(input);
    std::fclose(input);
    return run;
}

// One read result for each object of a list (up to 100 reads), none held
// back behind another.
inline void ServeOneReadEach(FakeClient& fake, std::vector<std::vector<FakeAttribute>> results)
{
    for (int read = 1; read <= 100; ++read)
        fake.iterationValues[read] = kNoMoreIterations;
    fake.results = std::move(results);
}

// The releases of a run that got past the buffer set-up.
inline const std::vector<std::string> kTeardown = {
    "FreeBuffer(18)", "FreeBuffer(17)", "FreeContext(112)", "FreeUnicodeTables()"};
