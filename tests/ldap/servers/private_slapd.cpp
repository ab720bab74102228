/*
 * Drives a slapd through a launcher script, one run of the script for each start, stop, load or
 * change. The constructor keeps the NAME=value lines that the start prints, and the log and signal
 * methods look up the log's path and the process id there. Loading remembers the bytes of the last
 * tree, so that tests sharing a server skip a repeated load. A launcher run that exits with a
 * status other than 0 becomes an exception, except when stopping.
 */
#include "tests/ldap/servers/private_slapd.h"

#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tests/support/process_runner.h"

namespace {

const char* const kLauncher = KAVORINE_SOURCE_DIR "/scripts/private-slapd.sh";

// Ample for a start, a stop or a load of the largest tree the tests load.
constexpr int kLauncherSeconds = 120;

ProcessResult Launch(const std::vector<std::string>& arguments)
{
    ProcessRun run{{"bash", kLauncher}};
    run.command.insert(run.command.end(), arguments.begin(), arguments.end());
    run.secondsAllowed = kLauncherSeconds;
    return RunProcess(run);
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    // Stream buffer iterators skip no white space, so two trees compare equal only when they match
    // byte for byte.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

PrivateSlapd::PrivateSlapd(const std::filesystem::path& directory, bool tls,
                           const std::optional<ServerCertificate>& certificate, bool edirectory)
    : directory_(directory)
{
    std::vector<std::string> arguments{"start", directory.string(), "--owner", std::to_string(getpid())};
    if (!tls)
        arguments.push_back("--no-tls");
    if (edirectory)
        arguments.push_back("--edirectory");
    if (certificate)
        arguments.insert(arguments.end(), {"--certificate", certificate->certificate, "--key", certificate->key});
    const ProcessResult started = Launch(arguments);
    if (started.exitStatus != 0)
        throw std::runtime_error("the private slapd did not start: " + started.standardError);
    std::istringstream lines(started.standardOutput);
    for (std::string line; std::getline(lines, line);) {
        // Only the first equals sign splits the line, since a value may hold more:
        // USER_DN=cn=Admin,o=Acme gives the name USER_DN and the value cn=Admin,o=Acme. Lines
        // without one are passed over.
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            settings_[line.substr(0, equals)] = line.substr(equals + 1);
    }
}

PrivateSlapd::~PrivateSlapd()
{
    Launch({"stop", directory_.string()});
}

void PrivateSlapd::Load(const std::string& treePath)
{
    std::string tree = ReadWholeFile(treePath);
    if (tree == loadedTree_)
        return;
    // Forgotten before the launcher runs: if the load fails, the entries are in doubt, and the
    // next call must not take the old tree for loaded.
    loadedTree_.clear();
    const ProcessResult loaded = Launch({"load", directory_.string(), treePath});
    if (loaded.exitStatus != 0)
        throw std::runtime_error("the tree " + treePath + " did not load: " + loaded.standardError);
    loadedTree_ = std::move(tree);
}

void PrivateSlapd::Modify(const std::string& changesPath)
{
    loadedTree_.clear();
    const ProcessResult modified = Launch({"modify", directory_.string(), changesPath});
    if (modified.exitStatus != 0)
        throw std::runtime_error("the changes " + changesPath + " were not applied: " + modified.standardError);
}

void PrivateSlapd::CloseIdleConnections(int seconds)
{
    // These changes go to cn=config, not to the tree's entries, so loadedTree_ still holds and is
    // kept.
    const std::filesystem::path changes = directory_ / "idle-timeout.ldif";
    std::ofstream(changes) << "dn: cn=config\nchangetype: modify\nreplace: olcIdleTimeout\nolcIdleTimeout: "
                           << seconds << "\n";
    const ProcessResult modified = Launch({"modify", directory_.string(), changes.string()});
    if (modified.exitStatus != 0)
        throw std::runtime_error("the idle time-out was not set: " + modified.standardError);
}

const std::string& PrivateSlapd::Setting(const std::string& name) const
{
    const auto setting = settings_.find(name);
    if (setting == settings_.end())
        throw std::runtime_error("the private slapd has no " + name);
    return setting->second;
}

std::size_t PrivateSlapd::LogSize() const
{
    return static_cast<std::size_t>(std::filesystem::file_size(Setting("LOG_FILE")));
}

std::string PrivateSlapd::LogSince(std::size_t size) const
{
    // A size equal to the log's present length gives an empty string; a larger one makes substr
    // throw std::out_of_range.
    return ReadWholeFile(Setting("LOG_FILE")).substr(size);
}

std::string PrivateSlapd::IdleCloseAwaited(std::size_t size) const
{
    // tail counts bytes from 1, hence the added one: after a size of 100, reading starts at byte
    // 101, the first new one.
    return "for i in $(seq 200); do tail -c +" + std::to_string(size + 1) + " '" + Setting("LOG_FILE")
           + "' | grep -q 'closed (idletimeout)' && break; sleep 0.1; done";
}

void PrivateSlapd::Pause() const
{
    kill(static_cast<pid_t>(std::stol(Setting("PID"))), SIGSTOP);
}

void PrivateSlapd::Continue() const
{
    kill(static_cast<pid_t>(std::stol(Setting("PID"))), SIGCONT);
}
