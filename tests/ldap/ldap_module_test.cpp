// Where the program finds its LDAP module: beside its own file, which it
// knows from /proc. Without /proc (a container, a chroot) it loads none and
// says so; a kavorine-ldap.so in the working folder is never loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/ldap/ldap_program_test.h"

namespace {

// What the program wrote on standard error without the lines of the
// sanitizers' run-time, which cannot find the program's file either.
std::string WithoutSanitizerLines(const std::string& text)
{
    std::istringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("=="))
            kept += line + "\n";
    }
    return kept;
}

class LdapModuleLoad : public LdapProgramTest {};

TEST_F(LdapModuleLoad, WithoutProcTheWorkingFolderIsNeverSearched)
{
    std::filesystem::copy_file(KAVORINE_PLANTED_MODULE, Directory() / "kavorine-ldap.so");
    const std::string url = "ldap://127.0.0.1:1/";
    LdapRun run{{".CN=WordPro.OU=Apps.O=Acme", "/T"}, url};
    run.launcher = {"bash", KAVORINE_SOURCE_DIR "/tests/ldap/run-without-proc.sh"};
    ProcessResult result = RunAgainstLdap(run, Directory());
    if (result.exitStatus == 97)
        GTEST_SKIP() << "no mount namespace to run in: " << result.standardError;
    result.standardError = WithoutSanitizerLines(result.standardError);
    ExpectRun(result, "\nNWCallsInit returned FFFFFFFF", 1,
              "NetWare host client: tree " + url
                  + ": cannot load the LDAP module: the program's own file is not known (/proc/self/exe: No such file "
                    "or directory)\n");
}

}  // namespace
