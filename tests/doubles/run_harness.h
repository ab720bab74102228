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

// The run's exit status.
inline int RunOn(FakeClient& fake, std::vector<std::string> arguments, std::FILE* names)
{
    arguments.insert(arguments.begin(), "KAVORINE");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    const ClientOperations client = InstallFakeClient(fake);
    return RunKavorine(static_cast<int>(arguments.size()), argv.data(), client, names);
}

inline RunOutput RunWith(FakeClient& fake, std::vector<std::string> arguments, std::FILE* names = stdin)
{
    testing::internal::CaptureStdout();
    const int status = RunOn(fake, std::move(arguments), names);
    const fake_memory::AllocationsAllowed allowed;  // the capture's own memory, whatever the test limits
    return {testing::internal::GetCapturedStdout(), status};
}

// The run with its standard output on /dev/full, which takes nothing;
// `printed` holds what it wrote on standard error.
inline RunOutput RunOnAFullDevice(FakeClient& fake, std::vector<std::string> arguments, std::FILE* names = stdin)
{
    std::FILE* full = std::fopen("/dev/full", "w");
    EXPECT_NE(full, nullptr);
    if (full == nullptr)
        return {"", -1};
    std::FILE* const standardOutput = stdout;
    stdout = full;  // a variable of the C library's, which may be set
    testing::internal::CaptureStderr();
    const int status = RunOn(fake, std::move(arguments), names);
    stdout = standardOutput;
    std::fclose(full);
    const fake_memory::AllocationsAllowed allowed;
    return {testing::internal::GetCapturedStderr(), status};
}

// The run (RunWith, or RunOnAFullDevice) with these bytes as its standard
// input. `unread` receives how many of them the run left unread.
inline RunOutput RunWithNames(FakeClient& fake, std::vector<std::string> arguments, const std::string& names,
                              long* unread = nullptr, RunOutput (*run)(FakeClient&, std::vector<std::string>,
                                                                       std::FILE*) = RunWith)
{
    std::FILE* input = std::tmpfile();
    EXPECT_NE(input, nullptr);
    if (input == nullptr)
        return {"", -1};
    std::fwrite(names.data(), 1, names.size(), input);
    std::rewind(input);
    const RunOutput output = run(fake, std::move(arguments), input);
    if (unread != nullptr)
        *unread = static_cast<long>(names.size()) - std::ftell(input);
    std::fclose(input);
    return output;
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
