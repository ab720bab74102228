// An LDAP run binds by simple bind alone, and loads none of libsasl2's
// plugins: neither those of its own folder (eight on Debian 12, which bring
// in libcrypto and libdb among others) nor any of a folder that SASL_PATH
// names, one of the working folder least of all. The dynamic loader's own
// account of the files it opened for a real run against the private slapd
// says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ldap/ldap_program_test.h"

namespace {

class LdapSaslPlugins : public LdapProgramTest {};

// The files that the loader's account (LD_DEBUG=files, in the files
// "loader.PID" that LD_DEBUG_OUTPUT=folder/loader makes) names on its
// "file=" lines.
std::set<std::string> LoadedFiles(const std::filesystem::path& folder)
{
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream account(entry.path());
        for (std::string line; std::getline(account, line);) {
            const std::size_t at = line.find("file=");
            if (at == std::string::npos)
                continue;
            std::istringstream words(line.substr(at + 5));
            std::string file;
            words >> file;
            files.insert(file);
        }
    }
    return files;
}

TEST_F(LdapSaslPlugins, NoneIsLoaded)
{
    SharedServer().Load(KAVORINE_SAMPLE_TREE);
    // A plugin folder in the working folder, with a module that says on
    // standard output that it was loaded.
    std::filesystem::create_directory(Directory() / "plugins");
    std::filesystem::copy_file(KAVORINE_PLANTED_MODULE, Directory() / "plugins" / "libplanted.so");
    struct Case {
        const char* what;
        std::vector<std::string> settings;
    };
    const Case cases[] = {
        {"libsasl2's own folder", {}},
        {"a folder that SASL_PATH names", {"SASL_PATH=" + (Directory() / "plugins").string()}},
        {"a folder of the working folder that SASL_PATH names", {"SASL_PATH=plugins"}},
    };
    for (const Case& folder : cases) {
        SCOPED_TRACE(folder.what);
        const std::filesystem::path accounts = Directory() / ("accounts of " + std::string(folder.what));
        std::filesystem::create_directory(accounts);
        LdapRun run = BoundRun(kBoundArguments);
        run.settings = folder.settings;
        run.settings.push_back("LD_DEBUG=files");
        run.settings.push_back("LD_DEBUG_OUTPUT=" + (accounts / "loader").string());
        ExpectRun(RunAgainstLdap(run, Directory()), kBoundReport, 0);

        std::string plugins;
        bool ldapLibrary = false;
        for (const std::string& file : LoadedFiles(accounts)) {
            if (file.find("/sasl2/") != std::string::npos || file.find("libplanted") != std::string::npos)
                plugins += file + " ";
            ldapLibrary = ldapLibrary || file.find("libldap") != std::string::npos;
        }
        EXPECT_TRUE(ldapLibrary) << "the loader's account names no libldap";
        EXPECT_EQ(plugins, "");
    }
}

}  // namespace
