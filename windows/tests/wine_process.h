// Runs a program as a child process and collects what it wrote: Windows
// programs under Wine in the tests' own Wine prefix, and this machine's tools.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ProcessResult {
    std::string standardOutput;
    std::string standardError;
    int exitStatus = -1;  // 128 + the signal's number when a signal ended it
};

// Runs `arguments` (the program first, found on PATH) in `directory`, with
// standard input from /dev/null.
ProcessResult RunProcess(const std::vector<std::string>& arguments, const std::string& directory,
                         const std::vector<std::string>& environment = {});

// Runs the Windows program `program` (a path on this machine) under Wine in
// `directory`. `treeFile` names the host client's tree file; without it the
// host client serves its sample tree.
ProcessResult RunUnderWine(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& directory, const std::optional<std::string>& treeFile);

// The name Windows programs under Wine use for a path on this machine.
std::string WindowsPath(const std::string& path);
