// Windows programs under Wine in the tests' own Wine prefix.
#pragma once

#include <filesystem>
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

// The program run likewise with these settings (NAME=value, each in place
// of any other of that NAME) and none of this process's LDAP* or NWHOST_*
// settings, killed after `secondsAllowed`; `input` is its standard input,
// when given; `launcher`, a command that runs Wine (such as prlimit and its
// limits), its path and arguments after it.
ProcessResult RunUnderWineWith(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& directory, const std::vector<std::string>& settings,
                               int secondsAllowed, const std::optional<std::string>& input = std::nullopt,
                               const std::vector<std::string>& launcher = {});

// The program run as RunUnderWine runs it, by a shell that applies these
// redirections (">&-") to the descriptors that Wine and the program get.
ProcessResult RunUnderWineRedirected(const std::string& redirections, const std::string& program,
                                     const std::vector<std::string>& arguments, const std::string& directory,
                                     const std::string& treeFile, const std::optional<std::string>& input);

// The prefix of the tests' Wine lane, whose server runs for the whole test run.
const std::string& WinePrefix();

// Starts the Wine server of another prefix (of a test's own) for as long as
// the test runs, with Wine's own processes, as the lane's prefix has them:
// none of them then starts with a test's program and holds its output, nor
// writes there as it ends. StopWineServer ends them all and waits for them.
void StartWineServer(const std::string& prefix);
void StopWineServer(const std::string& prefix);

// The program run as RunUnderWineWith runs it, its standard input the
// output of the shell command `producer` (such as a list of names that
// comes slowly).
ProcessResult RunUnderWineFedBy(const std::string& producer, const std::string& program,
                                const std::vector<std::string>& arguments, const std::string& directory,
                                const std::vector<std::string>& settings, int secondsAllowed);

// What the program prints, as a Windows console or file receives it: every
// line feed written through the text stream arrives as CR LF.
std::string WindowsLines(const std::string& text);

// The name Windows programs under Wine use for a path on this machine.
std::string WindowsPath(const std::string& path);

// The bytes of a file on this machine, to compare with what a program wrote.
std::string ReadFile(const std::filesystem::path& path);
