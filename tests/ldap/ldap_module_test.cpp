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

// The text without its last line end.
std::string WithoutLineEnd(std::string text)
{
    if (text.ends_with('\n'))
        text.pop_back();
    return text;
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
        GTEST_SKIP() << "no mount namespace to run in: " << WithoutLineEnd(result.standardError);
    result.standardError = WithoutSanitizerLines(result.standardError);
    ExpectRun(result, "\nNWCallsInit returned FFFFFFFF", 1,
              "NetWare host client: tree " + url
                  + ": cannot load the LDAP module: the program's own file is not known (/proc/self/exe: No such file "
                    "or directory)\n");
}

// Where the system lets no user namespace be made (here a user namespace of
// the test's own that allows none within it), the script says why it cannot
// run the program without /proc, and the test above skips with those words.
TEST_F(LdapModuleLoad, WithoutANamespaceTheRefusalSaysWhy)
{
    LdapRun run{{".CN=WordPro.OU=Apps.O=Acme", "/T"}, "ldap://127.0.0.1:1/"};
    run.launcher = {"unshare", "--user", "--map-root-user", "--", "bash", "-c",
                    "echo 0 >/proc/sys/user/max_user_namespaces || exit 98; exec bash \"$0\" \"$@\"",
                    KAVORINE_SOURCE_DIR "/tests/ldap/run-without-proc.sh"};
    const ProcessResult result = RunAgainstLdap(run, Directory());
    // 98: the count could not be set; unshare's own words: no namespace at all.
    if (result.exitStatus == 98 || (result.exitStatus != 97 && result.standardError.starts_with("unshare: ")))
        GTEST_SKIP() << "no user namespace in which to allow none: " << WithoutLineEnd(result.standardError);
    EXPECT_EQ(result.exitStatus, 97);
    const std::string prefix = "run-without-proc.sh: no user and mount namespace: unshare: ";
    EXPECT_TRUE(result.standardError.starts_with(prefix) && result.standardError.size() > prefix.size() + 1
                && result.standardError.find('\n') == result.standardError.size() - 1)
        << result.standardError;
    EXPECT_EQ(result.standardOutput, "");
}

}  // namespace
