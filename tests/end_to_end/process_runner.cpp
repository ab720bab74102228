/*
 * Starts a program in a child process, collects its standard output and standard error through two
 * pipes, and returns both texts with the exit status. The argument and environment strings are
 * built before the fork, since the child hands bare pointers into them to execve. The parent reads
 * both pipes to their end and only then waits for the child; the other order could hang once the
 * child fills a pipe that no one reads.
 */
#include "process_runner.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

constexpr const char* kTreeSetting = "NWHOST_TREE";

// This process's environment without the tree setting, then the run's own.
std::vector<std::string> ChildEnvironment(const ProcessRun& run)
{
    std::vector<std::string> environment;
    const std::string prefix = std::string(kTreeSetting) + "=";
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // The prefix ends in "=", so NWHOST_TREE=x is dropped while NWHOST_TREES=x is kept.
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0)
            environment.emplace_back(*entry);
    }
    if (run.treeFile)
        environment.push_back(prefix + *run.treeFile);
    return environment;
}

// The pointers borrow the strings' own buffers, so texts must stay unchanged while they are in
// use. The closing null is the end mark that execve needs.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Reads both pipes until both are closed.
void CollectOutput(int outputPipe, int errorPipe, ProcessResult& result)
{
    std::array<pollfd, 2> pipes{{{outputPipe, POLLIN, 0}, {errorPipe, POLLIN, 0}}};
    std::array<std::string*, 2> targets{&result.standardOutput, &result.standardError};
    int open = 2;
    char chunk[65536];
    while (open > 0) {
        if (poll(pipes.data(), pipes.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("poll failed");
        }
        for (std::size_t index = 0; index < pipes.size(); ++index) {
            // poll ignores a negative descriptor and sets its revents to 0, so a pipe closed below
            // is passed over.
            if (pipes[index].fd < 0 || pipes[index].revents == 0)
                continue;
            // A hang-up without data also gets here: read then returns 0, which ends this pipe.
            const ssize_t got = read(pipes[index].fd, chunk, sizeof chunk);
            if (got > 0) {
                targets[index]->append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(pipes[index].fd);
                pipes[index].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

ProcessResult RunProgram(const std::string& program, const ProcessRun& run)
{
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), run.arguments.begin(), run.arguments.end());
    std::vector<std::string> environmentTexts = ChildEnvironment(run);
    std::vector<char*> arguments = Pointers(argumentTexts);
    std::vector<char*> environment = Pointers(environmentTexts);

    int outputPipe[2];
    int errorPipe[2];
    if (pipe(outputPipe) != 0 || pipe(errorPipe) != 0)
        throw std::runtime_error("pipe failed");

    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        dup2(outputPipe[1], STDOUT_FILENO);
        dup2(errorPipe[1], STDERR_FILENO);
        for (int descriptor : {outputPipe[0], outputPipe[1], errorPipe[0], errorPipe[1]})
            close(descriptor);
        // Set in the child, the limit leaves this process alone and carries over execve.
        if (run.addressSpaceLimit) {
            const rlimit limit{*run.addressSpaceLimit, *run.addressSpaceLimit};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(126);
        }
        execve(program.c_str(), arguments.data(), environment.data());
        _exit(127);
    }
    // While this process held a write end, read would never report the end of that pipe.
    close(outputPipe[1]);
    close(errorPipe[1]);

    ProcessResult result;
    CollectOutput(outputPipe[0], errorPipe[0], result);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
