#include "tests/support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace {

// This process's environment without the settings the child is not to
// inherit, then the run's own.
std::vector<std::string> ChildEnvironment(const ProcessRun& run)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view setting(*entry);
        const std::string_view name = setting.substr(0, setting.find('='));
        if (std::find(run.notInherited.begin(), run.notInherited.end(), name) == run.notInherited.end())
            environment.emplace_back(setting);
    }
    environment.insert(environment.end(), run.settings.begin(), run.settings.end());
    return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

void Write(const char* text)
{
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
}

// In the child, between fork and exec: `what` was made before the fork, so
// nothing is allocated here, whatever other threads of the tests (the LDAP
// tests' stand-in server) held at the fork.
[[noreturn]] void ChildFails(const std::string& what)
{
    const char* reason = std::strerror(errno);
    Write(what.c_str());
    Write(": ");
    Write(reason);
    Write("\n");
    _exit(127);
}

// Milliseconds until the deadline, at least 0; -1 (no limit) without one.
int MillisecondsLeft(const std::optional<std::chrono::steady_clock::time_point>& deadline)
{
    if (!deadline)
        return -1;
    using std::chrono::milliseconds;
    const auto left = std::chrono::duration_cast<milliseconds>(*deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Writes what the pipe takes of `rest` and drops it from `rest`. Returns false
// when the pipe is to be closed: all written, or the child closed its end (no
// SIGPIPE reaches this process for it).
bool WriteInput(int inputPipe, std::string_view& rest)
{
    sigset_t pipeSignal;
    sigset_t before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    const ssize_t written = write(inputPipe, rest.data(), rest.size());
    const int writeError = errno;
    if (written < 0 && writeError == EPIPE) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (written > 0)
        rest.remove_prefix(static_cast<std::size_t>(written));
    return !rest.empty() && (written >= 0 || writeError == EINTR || writeError == EAGAIN);
}

// Writes the input (when there is a pipe for it) and reads both output pipes
// to their ends, whichever the child takes or fills first; a child still
// running at the deadline is killed, and what it wrote is kept. While what is
// awaited has not come, the input pipe, all written, is held open.
void CollectOutput(int outputPipe, int errorPipe, int inputPipe, std::string_view input, pid_t child,
                   std::optional<std::chrono::steady_clock::time_point> deadline,
                   const std::optional<OutputAwaited>& awaited, ProcessResult& result)
{
    bool awaiting = awaited.has_value();
    int heldInput = -1;
    if (inputPipe >= 0 && input.empty()) {
        if (awaiting)
            heldInput = inputPipe;
        else
            close(inputPipe);
        inputPipe = -1;
    }
    std::array<pollfd, 3> pipes{{{outputPipe, POLLIN, 0}, {errorPipe, POLLIN, 0}, {inputPipe, POLLOUT, 0}}};
    std::array<std::string*, 2> targets{&result.standardOutput, &result.standardError};
    int open = 2;
    char chunk[65536];
    while (open > 0) {
        const int ready = poll(pipes.data(), pipes.size(), MillisecondsLeft(deadline));
        if (ready == 0) {
            kill(child, SIGKILL);
            deadline.reset();
            continue;
        }
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("poll failed");
        }
        if (pipes[2].fd >= 0 && pipes[2].revents != 0 && !WriteInput(pipes[2].fd, input)) {
            if (awaiting && input.empty())
                heldInput = pipes[2].fd;
            else
                close(pipes[2].fd);
            pipes[2].fd = -1;
        }
        for (std::size_t index = 0; index < targets.size(); ++index) {
            if (pipes[index].fd < 0 || pipes[index].revents == 0)
                continue;
            const ssize_t got = read(pipes[index].fd, chunk, sizeof chunk);
            if (got > 0) {
                targets[index]->append(chunk, static_cast<std::size_t>(got));
                if (awaiting && result.standardOutput.find(awaited->text) != std::string::npos) {
                    awaiting = false;
                    awaited->then(child);
                    if (heldInput >= 0)
                        close(heldInput);
                    heldInput = -1;
                }
            } else if (got == 0 || errno != EINTR) {
                close(pipes[index].fd);
                pipes[index].fd = -1;
                --open;
            }
        }
    }
    for (int end : {pipes[2].fd, heldInput}) {
        if (end >= 0)
            close(end);
    }
}

}  // namespace

ProcessResult RunProcess(const ProcessRun& run)
{
    if (run.command.empty())
        throw std::invalid_argument("no program to run");
    std::vector<std::string> argumentTexts = run.command;
    std::vector<std::string> environmentTexts = ChildEnvironment(run);
    const std::vector<char*> arguments = Pointers(argumentTexts);
    const std::vector<char*> environment = Pointers(environmentTexts);
    const std::string cannotRun = "cannot run " + run.command.front();
    const std::string cannotChange = "cannot change to " + run.directory.value_or("");
    const std::string cannotLimit = "cannot limit the address space";
    const std::string cannotTakeTerminal = "cannot take the terminal";

    // Close-on-exec: the child keeps only the ends it duplicates.
    int output[2];
    int error[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (pipe2(error, O_CLOEXEC) != 0) {
        close(output[0]);
        close(output[1]);
        throw std::runtime_error("pipe failed");
    }

    int inputEnds[2] = {-1, -1};
    if (run.standardInput && pipe2(inputEnds, O_CLOEXEC) != 0) {
        for (int end : {output[0], output[1], error[0], error[1]})
            close(end);
        throw std::runtime_error("pipe failed");
    }
    // The parent's end never blocks, so that a child that does not read cannot
    // keep its output from being read.
    if (inputEnds[1] >= 0)
        fcntl(inputEnds[1], F_SETFL, O_NONBLOCK);

    const pid_t child = fork();
    if (child == 0) {
        const int input = run.standardInput ? inputEnds[0] : open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (input < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(output[1], STDOUT_FILENO) < 0
            || dup2(error[1], STDERR_FILENO) < 0)
            _exit(127);
        if (setsid() < 0 || (run.terminal && ioctl(*run.terminal, TIOCSCTTY, 0) != 0))
            ChildFails(cannotTakeTerminal);
        if (run.directory && chdir(run.directory->c_str()) != 0)
            ChildFails(cannotChange);
        if (run.addressSpaceLimit) {
            const rlimit limit{*run.addressSpaceLimit, *run.addressSpaceLimit};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                ChildFails(cannotLimit);
        }
        execvpe(arguments.front(), arguments.data(), environment.data());
        ChildFails(cannotRun);
    }
    for (int end : {output[1], error[1], inputEnds[0]}) {
        if (end >= 0)
            close(end);
    }
    if (child < 0) {
        for (int end : {output[0], error[0], inputEnds[1]}) {
            if (end >= 0)
                close(end);
        }
        throw std::runtime_error("fork failed");
    }

    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (run.secondsAllowed)
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(*run.secondsAllowed);
    ProcessResult result;
    CollectOutput(output[0], error[0], inputEnds[1], run.standardInput.value_or(""), child, deadline,
                  run.whenOutputHolds, result);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}
