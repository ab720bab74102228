#include "nwclient/ldap/settings/library_configuration.h"

#include <fcntl.h>
#include <sched.h>
#include <ldap.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr const char* kConfigurationFileSetting = "LDAPCONF";

// A relative LDAPCONF names a file of the working folder, as the user said:
// it is made absolute while the library reads, and given back after.
class AbsoluteConfigurationFile {
public:
    AbsoluteConfigurationFile()
    {
        const char* file = std::getenv(kConfigurationFileSetting);
        if (file == nullptr || *file == '\0' || *file == '/')
            return;
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(file, error);
        if (error) {
            problem_ = std::string(kConfigurationFileSetting) + " " + file + ": " + error.message();
            return;
        }
        given_ = file;
        setenv(kConfigurationFileSetting, absolute.c_str(), 1);
    }
    AbsoluteConfigurationFile(const AbsoluteConfigurationFile&) = delete;
    AbsoluteConfigurationFile& operator=(const AbsoluteConfigurationFile&) = delete;
    ~AbsoluteConfigurationFile()
    {
        if (given_)
            setenv(kConfigurationFileSetting, given_->c_str(), 1);
    }

    // Why it could not be made absolute; empty when it was, or needed not be.
    const std::string& Problem() const { return problem_; }

private:
    std::optional<std::string> given_;
    std::string problem_;
};

// An environment setting removed while the library reads, and given back after.
class SettingSetAside {
public:
    explicit SettingSetAside(const char* name) : name_(name)
    {
        if (const char* value = std::getenv(name)) {
            given_ = value;
            unsetenv(name);
        }
    }
    SettingSetAside(const SettingSetAside&) = delete;
    SettingSetAside& operator=(const SettingSetAside&) = delete;
    ~SettingSetAside()
    {
        if (given_)
            setenv(name_, given_->c_str(), 1);
    }

private:
    const char* name_;
    std::optional<std::string> given_;
};

constexpr const char* kUserFileSetting = "LDAPRC";

// Moves to the folder that the library reads in: libldap reads ldaprc and
// the file that LDAPRC names from its working folder as well as from the home
// folder. In the home folder these are the home folder's own files again.
// Where HOME names no folder that can be entered, the root folder, which
// only root may write; a relative LDAPRC, which names a file of the home
// folder, then names none (read from the root folder, "tmp/ldaprc" would be
// a file that anyone may put in /tmp), and is set aside.
bool MoveToReadingFolder(std::optional<SettingSetAside>& userFile)
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/' && chdir(home) == 0)
        return true;
    if (chdir("/") != 0)
        return false;
    const char* file = std::getenv(kUserFileSetting);
    if (file != nullptr && *file != '/')
        userFile.emplace(kUserFileSetting);
    return true;
}

// The files that libldap opens for its configuration, as it names them:
// the one that LDAPCONF names, then for ldaprc and for the name that LDAPRC
// gives, each in the home folder, with a dot before it there, and from the
// working folder. None when LDAPNOINIT is set. (The system's own file, which
// only root may change, is left to the library.)
std::vector<std::string> ConfigurationFiles()
{
    std::vector<std::string> files;
    if (std::getenv("LDAPNOINIT") != nullptr)
        return files;
    if (const char* system = std::getenv(kConfigurationFileSetting))
        files.emplace_back(system);
    const char* home = std::getenv("HOME");
    const char* const userFiles[] = {"ldaprc", std::getenv(kUserFileSetting)};
    for (const char* user : userFiles) {
        if (user == nullptr)
            continue;
        if (home != nullptr) {
            files.push_back(std::string(home) + "/" + user);
            files.push_back(std::string(home) + "/." + user);
        }
        files.emplace_back(user);
    }
    return files;
}

// The library reads its files to their end, and opening a FIFO waits for a
// writer: a file that is not a regular one could hold the run for ever. The
// null device, which holds nothing, is read as an empty file. A file that is
// not there, or that cannot be looked at, the library does not read either.
bool RefusesConfigurationFile(const std::string& file, std::string& problem)
{
    struct stat status {};
    if (file.empty() || stat(file.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return false;
    struct stat null {};
    if (S_ISCHR(status.st_mode) && stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode)
        && status.st_rdev == null.st_rdev)
        return false;
    std::error_code error;
    const std::filesystem::path shown = std::filesystem::absolute(file, error);
    problem = "LDAP library's configuration file " + (error ? file : shown.string()) + ": not a regular file";
    return true;
}

// Makes the library read its configuration, these files among them, in the
// folder that MoveToReadingFolder goes to; false after `error` says why it
// could not move, or `problem` why a file of the configuration is refused.
// On its usual path (a home folder to go to, no file refused) it allocates
// nothing, so that the thread that it runs in never throws: a thread's first
// exception needs memory for the thread's exception state, and glibc ends
// the process where there is none.
bool ReadInReadingFolder(const std::vector<std::string>& files, int& error, std::string& problem)
{
    std::optional<SettingSetAside> userFile;
    if (!MoveToReadingFolder(userFile)) {
        error = errno;
        return false;
    }
    for (const std::string& file : files) {
        if (RefusesConfigurationFile(file, problem))
            return false;
    }
    int version = 0;
    ldap_get_option(nullptr, LDAP_OPT_PROTOCOL_VERSION, &version);  // makes the library read
    return true;
}

// The library reads in a thread with a working folder of its own, so that
// the program's own never moves: it could not come back to a folder that it
// may not search, as the folder that sudo -u keeps. `ownFolder` is false when
// the system refuses the thread a folder of its own (a container's rules).
bool ReadInThreadOfItsOwn(const std::vector<std::string>& files, bool& ownFolder, int& error, std::string& problem)
{
    bool read = false;
    std::thread reader([&] {
        ownFolder = unshare(CLONE_FS) == 0;
        if (ownFolder)
            read = ReadInReadingFolder(files, error, problem);
        else
            error = errno;
    });
    reader.join();
    return read;
}

}  // namespace

bool ReadLibraryConfiguration(std::string& problem)
{
    problem.clear();
    const AbsoluteConfigurationFile configurationFile;
    if (!configurationFile.Problem().empty()) {
        problem = configurationFile.Problem();
        return false;
    }
    const std::string cannotRead = "cannot read the LDAP library's configuration from the home or the root folder: ";
    const std::vector<std::string> files = ConfigurationFiles();
    bool ownFolder = false;
    int error = 0;
    if (ReadInThreadOfItsOwn(files, ownFolder, error, problem))
        return true;
    if (!problem.empty())
        return false;
    if (ownFolder) {
        problem = cannotRead + strerror(error);
        return false;
    }
    // Without a thread of its own, the program goes there and comes back.
    const int workingFolder = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (workingFolder == -1) {
        problem = std::string("cannot keep hold of the working folder: ") + strerror(errno);
        return false;
    }
    const bool read = ReadInReadingFolder(files, error, problem);
    const bool back = fchdir(workingFolder) == 0;
    close(workingFolder);
    if (!read && !problem.empty())
        return false;
    if (!read) {
        problem = cannotRead + strerror(error);
        return false;
    }
    if (!back) {
        problem = std::string("cannot return to the working folder: ") + strerror(errno);
        return false;
    }
    return true;
}
