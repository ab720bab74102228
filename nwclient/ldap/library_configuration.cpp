#include "nwclient/ldap/library_configuration.h"

#include <fcntl.h>
#include <sched.h>
#include <ldap.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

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

// Makes the library read its configuration in the folder that
// MoveToReadingFolder goes to; false after `error` says why it could not move.
bool ReadInReadingFolder(int& error)
{
    std::optional<SettingSetAside> userFile;
    if (!MoveToReadingFolder(userFile)) {
        error = errno;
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
bool ReadInThreadOfItsOwn(bool& ownFolder, int& error)
{
    bool read = false;
    std::thread reader([&] {
        ownFolder = unshare(CLONE_FS) == 0;
        if (ownFolder)
            read = ReadInReadingFolder(error);
        else
            error = errno;
    });
    reader.join();
    return read;
}

}  // namespace

bool ReadLibraryConfiguration(std::string& problem)
{
    const AbsoluteConfigurationFile configurationFile;
    if (!configurationFile.Problem().empty()) {
        problem = configurationFile.Problem();
        return false;
    }
    const std::string cannotRead = "cannot read the LDAP library's configuration from the home or the root folder: ";
    bool ownFolder = false;
    int error = 0;
    if (ReadInThreadOfItsOwn(ownFolder, error))
        return true;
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
    const bool read = ReadInReadingFolder(error);
    const bool back = fchdir(workingFolder) == 0;
    close(workingFolder);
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
