// Runs the whole program on a scripted client and captures what it prints.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/run.h"
#include "tests/doubles/fake_client.h"

struct RunOutput {
    std::string printed;
    int status;
};

inline RunOutput RunWith(FakeClient& fake, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "KAVORINE");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    const ClientOperations client = InstallFakeClient(fake);
    testing::internal::CaptureStdout();
    const int status = RunKavorine(static_cast<int>(arguments.size()), argv.data(), client);
    return {testing::internal::GetCapturedStdout(), status};
}

// The releases of a run that got past the buffer set-up.
inline const std::vector<std::string> kTeardown = {
    "FreeBuffer(18)", "FreeBuffer(17)", "FreeContext(112)", "FreeUnicodeTables()"};
