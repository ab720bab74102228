#include "nwclient/ldap/library_configuration.h"

#include <fcntl.h>
#include <ldap.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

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

}  // namespace

bool ReadLibraryConfiguration(std::string& problem)
{
    const AbsoluteConfigurationFile configurationFile;
    if (!configurationFile.Problem().empty()) {
        problem = configurationFile.Problem();
        return false;
    }
    const int workingFolder = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (workingFolder == -1) {
        problem = std::string("cannot keep hold of the working folder: ") + strerror(errno);
        return false;
    }
    // Only root may write the root folder, as only root may write the
    // system's configuration.
    const bool moved = chdir("/") == 0;
    const int error = errno;
    if (moved) {
        int version = 0;
        ldap_get_option(nullptr, LDAP_OPT_PROTOCOL_VERSION, &version);  // makes the library read
    }
    const bool back = fchdir(workingFolder) == 0;
    close(workingFolder);
    if (!moved) {
        problem = std::string("cannot read the LDAP library's configuration from the root folder: ") + strerror(error);
        return false;
    }
    if (!back) {
        problem = std::string("cannot return to the working folder: ") + strerror(errno);
        return false;
    }
    return true;
}
