// Windows programs under Wine in the tests' own Wine prefix.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"

// Runs the Windows program `program` (a path on this machine) under Wine in
// `directory`. `treeFile` names nwclient's tree file; without it the
// nwclient serves its sample tree. `input` is its standard input, when given.
ProcessResult RunUnderWine(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& directory, const std::optional<std::string>& treeFile,
                           const std::optional<std::string>& input = std::nullopt);

// The name Windows programs under Wine use for a path on this machine.
std::string WindowsPath(const std::string& path);
