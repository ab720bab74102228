// Runs the built program as a process and collects what it wrote.
#pragma once

#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

struct ProcessRun {
    std::vector<std::string> arguments;     // after the program's own name
    std::optional<std::string> treeFile;    // the host client's tree file; none for the sample tree
    std::optional<rlim_t> addressSpaceLimit;  // bytes
};

struct ProcessResult {
    std::string standardOutput;
    std::string standardError;
    int exitStatus = -1;  // -1 when the process did not exit normally
};

ProcessResult RunProgram(const std::string& program, const ProcessRun& run);
