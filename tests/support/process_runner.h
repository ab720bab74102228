// Runs a program as a child process, standard input from /dev/null or from
// bytes of the caller's, and collects what it wrote. The child leads a session
// of its own: it has no controlling terminal (it never reaches the terminal
// that the tests run at), or the one it is given.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What is done while the child runs, once its standard output holds `text`:
// `then` is given the child's process id. Its standard input stays open until
// `then` returns, so that a child that reads names from it waits there.
struct OutputAwaited {
    std::string text;
    std::function<void(pid_t)> then;
};

struct ProcessRun {
    std::vector<std::string> command;              // the program (a path, or a name on PATH), then its arguments
    std::optional<std::string> directory = {};     // where it runs; this process's own directory when none
    std::vector<std::string> settings = {};        // NAME=value, added to the environment it inherits
    std::vector<std::string> notInherited = {};    // NAMEs of this process's settings that it does not get
    std::optional<rlim_t> addressSpaceLimit = {};  // bytes
    std::optional<int> secondsAllowed = {};        // killed (SIGKILL) when it runs longer
    std::optional<std::string> standardInput = {};  // written to a pipe, its standard input; /dev/null when none
    std::optional<OutputAwaited> whenOutputHolds = {};
    std::optional<int> terminal = {};              // a terminal's descriptor: its controlling terminal
};

struct ProcessResult {
    std::string standardOutput;
    std::string standardError;
    int exitStatus = -1;  // 128 + the signal's number when a signal ended it
};

// A child that cannot be started in its directory, under its limit or at all
// says so on its standard error and exits with status 127.
ProcessResult RunProcess(const ProcessRun& run);
