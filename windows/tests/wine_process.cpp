#include "wine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

// The settings that the child gets from these tests alone, never from the
// caller's environment.
const char* const kOwnSettings[] = {"WINEPREFIX=", "WINEDEBUG=", "WINEDLLOVERRIDES=", "NWHOST_TREE=",
                                    "DISPLAY=",    "WAYLAND_DISPLAY="};

bool IsOwnSetting(const char* entry)
{
    for (const char* setting : kOwnSettings) {
        if (std::strncmp(entry, setting, std::strlen(setting)) == 0)
            return true;
    }
    return false;
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& additions)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!IsOwnSetting(*entry))
            result.emplace_back(*entry);
    }
    result.insert(result.end(), additions.begin(), additions.end());
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

void Check(int result, const char* what)
{
    if (result != 0)
        throw std::runtime_error(std::string(what) + ": " + std::strerror(result));
}

// Reads both pipes to their ends, whichever the child fills first.
void Drain(int outputPipe, int errorPipe, ProcessResult& result)
{
    pollfd pipes[2] = {{outputPipe, POLLIN, 0}, {errorPipe, POLLIN, 0}};
    std::string* targets[2] = {&result.standardOutput, &result.standardError};
    int open = 2;
    while (open > 0) {
        if (poll(pipes, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < 2; ++i) {
            if (pipes[i].fd < 0 || pipes[i].revents == 0)
                continue;
            char chunk[65536];
            const ssize_t count = read(pipes[i].fd, chunk, sizeof chunk);
            if (count > 0) {
                targets[i]->append(chunk, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                close(pipes[i].fd);
                pipes[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& arguments, const std::string& directory,
                         const std::vector<std::string>& environment)
{
    int output[2];
    int error[2];
    if (pipe2(output, O_CLOEXEC) != 0 || pipe2(error, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");

    posix_spawn_file_actions_t actions;
    Check(posix_spawn_file_actions_init(&actions), "file actions");
    Check(posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0), "standard input");
    Check(posix_spawn_file_actions_adddup2(&actions, output[1], 1), "standard output");
    Check(posix_spawn_file_actions_adddup2(&actions, error[1], 2), "standard error");
    Check(posix_spawn_file_actions_addchdir_np(&actions, directory.c_str()), "directory");

    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environmentTexts = ChildEnvironment(environment);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argumentTexts.front().c_str(), &actions, nullptr,
                                     Pointers(argumentTexts).data(), Pointers(environmentTexts).data());
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    close(error[1]);
    if (spawned != 0) {
        close(output[0]);
        close(error[0]);
        Check(spawned, arguments.front().c_str());
    }

    ProcessResult result;
    Drain(output[0], error[0], result);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

ProcessResult RunUnderWine(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& directory, const std::optional<std::string>& treeFile)
{
    std::vector<std::string> command = {"wine", program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = {
        "WINEPREFIX=" KAVORINE_WINE_PREFIX,
        "WINEDEBUG=-all",
        "WINEDLLOVERRIDES=mscoree,mshtml=",
    };
    if (treeFile)
        environment.push_back("NWHOST_TREE=" + WindowsPath(*treeFile));
    return RunProcess(command, directory, environment);
}

std::string WindowsPath(const std::string& path)
{
    std::string result = "Z:" + path;
    for (char& character : result) {
        if (character == '/')
            character = '\\';
    }
    return result;
}
