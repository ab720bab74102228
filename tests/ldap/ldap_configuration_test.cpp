// Which files of the LDAP library's configuration apply: the system's (here
// the file that LDAPCONF names) and the user's own in the home folder do; the
// working folder's ldaprc, .ldaprc and the file that LDAPRC names there do
// not, since whoever may write the folder that a batch file runs in could
// switch the certificate check off with them. A file that applies but is not
// a regular file, such as a FIFO that no one writes, is refused before the
// library could wait on it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/doubles/ldap_answers.h"
#include "tests/ldap/ldap_program_test.h"
#include "tests/ldap/servers/scripted_ldap_server.h"

namespace {

class LdapConfiguration : public LdapProgramTest {};

// Whether users other than the owners may search every folder from the root
// down to `folder`.
bool OthersMaySearch(const std::filesystem::path& folder)
{
    for (std::filesystem::path at = std::filesystem::absolute(folder);; at = at.parent_path()) {
        std::error_code error;
        const std::filesystem::perms mode = std::filesystem::status(at, error).permissions();
        if (error || (mode & std::filesystem::perms::others_exec) == std::filesystem::perms::none)
            return false;
        if (at == at.parent_path())
            return true;
    }
}

// The program and its LDAP module beside it, copied into a folder of their
// own that any user may reach, and removed with it: another user cannot run
// them from a build folder inside one that only its owner may search, as
// root's home is (mode 0700). The folder lies in the tests' temporary folder
// where others may search down to that, in /tmp otherwise.
class ProgramForAnyUser {
public:
    ProgramForAnyUser()
    {
        const std::filesystem::path testsFolder = ::testing::TempDir();
        for (const std::filesystem::path& below : {testsFolder, std::filesystem::path("/tmp")}) {
            std::string name = (below / "kavorine-any-user-XXXXXX").string();
            if (!OthersMaySearch(below) || mkdtemp(name.data()) == nullptr)
                continue;
            folder_ = name;
            std::error_code error;
            if (chmod(name.c_str(), 0755) != 0)
                error = std::error_code(errno, std::generic_category());
            if (!error)
                std::filesystem::copy_file(KAVORINE_PROGRAM, folder_ / "kavorine", error);
            if (!error)
                std::filesystem::copy_file(KAVORINE_LDAP_MODULE, folder_ / "kavorine-ldap.so", error);
            if (error) {
                problem_ = "cannot copy the program into " + name + ": " + error.message();
                std::filesystem::remove_all(folder_);
                folder_.clear();
            }
            return;
        }
        problem_ = "another user may search down to neither " + testsFolder.string() + " nor /tmp";
    }
    ~ProgramForAnyUser()
    {
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }
    ProgramForAnyUser(const ProgramForAnyUser&) = delete;
    ProgramForAnyUser& operator=(const ProgramForAnyUser&) = delete;

    // The copy of the program; empty when there is none.
    std::string Program() const { return folder_.empty() ? "" : (folder_ / "kavorine").string(); }
    // Why there is none.
    const std::string& Problem() const { return problem_; }

private:
    std::filesystem::path folder_;
    std::string problem_;
};

TEST_F(LdapConfiguration, TheWorkingFolderHoldsNoneThatApplies)
{
    PrivateSlapd& server = SharedServer();
    server.Load(KAVORINE_SAMPLE_TREE);
    const std::filesystem::path home = Directory() / "home";
    std::filesystem::create_directory(home);
    std::filesystem::create_directory(home / "sub");
    const std::filesystem::path elsewhere = Directory() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    // What the tests' runs would take from a file that applies: the test CA,
    // so that the server's certificate is trusted, or no check at all.
    const std::string trustTheTestCa = "TLS_CACERT " + server.Setting("CA_FILE") + "\n";
    const std::string checkNothing = "TLS_REQCERT never\n";
    struct Case {
        const char* what;
        std::filesystem::path file;
        std::string text;
        std::vector<std::string> settings;
        bool applies;
    };
    const Case cases[] = {
        {"ldaprc in the working folder", Directory() / "ldaprc", checkNothing, {}, false},
        {".ldaprc in the working folder", Directory() / ".ldaprc", checkNothing, {}, false},
        {"the file LDAPRC names, in the working folder", Directory() / "kavorine-tests-ldaprc", checkNothing,
         {"LDAPRC=kavorine-tests-ldaprc"}, false},
        {"ldaprc in the home folder", home / "ldaprc", trustTheTestCa, {}, true},
        {".ldaprc in the home folder", home / ".ldaprc", trustTheTestCa, {}, true},
        {"the file LDAPRC names, in the home folder", home / "kavorine-tests-ldaprc", trustTheTestCa,
         {"LDAPRC=kavorine-tests-ldaprc"}, true},
        // Read from the root folder, this name would be a file of the test's
        // folder, where anyone may write below /tmp.
        {"the file LDAPRC names with a folder, below the root folder", elsewhere / "kavorine-tests-ldaprc",
         checkNothing, {"LDAPRC=" + (elsewhere / "kavorine-tests-ldaprc").relative_path().string()}, false},
        {"the file LDAPRC names with a folder, below the root folder, with no home folder",
         elsewhere / "kavorine-tests-ldaprc", checkNothing,
         {"LDAPRC=" + (elsewhere / "kavorine-tests-ldaprc").relative_path().string(),
          "HOME=" + (Directory() / "no-home").string()},
         false},
        {"the file LDAPRC names with a folder, in the home folder", home / "sub" / "kavorine-tests-ldaprc",
         trustTheTestCa, {"LDAPRC=sub/kavorine-tests-ldaprc"}, true},
        {"the system's, as LDAPCONF names it", Directory() / "ldap.conf", trustTheTestCa,
         {"LDAPCONF=" + (Directory() / "ldap.conf").string()}, true},
        {"the system's, as LDAPCONF names it from the working folder", Directory() / "ldap.conf", trustTheTestCa,
         {"LDAPCONF=ldap.conf"}, true},
    };
    const std::string url = server.Setting("LDAPS_URL");
    for (const Case& file : cases) {
        SCOPED_TRACE(file.what);
        std::ofstream(file.file) << file.text;
        LdapRun run = BoundRun(kBoundArguments);
        run.url = url;
        run.caFile.reset();
        run.settings = file.settings;
        run.settings.insert(run.settings.begin(), "HOME=" + home.string());
        const std::size_t logSize = server.LogSize();
        const ProcessResult result = RunAgainstLdap(run, Directory());
        const bool bound = server.LogSince(logSize).find("BIND dn=\"" + server.Setting("USER_DN") + "\"")
                           != std::string::npos;
        std::filesystem::remove(file.file);
        if (file.applies) {
            ExpectRun(result, kBoundReport, 0);
        } else {
            ExpectFailedRun(result, kBoundReadUnreachable, url);
        }
        EXPECT_EQ(bound, file.applies);
    }
}

TEST_F(LdapConfiguration, OneThatIsNotARegularFileIsRefusedBeforeItCanBlock)
{
    PrivateSlapd& server = SharedServer();
    server.Load(KAVORINE_SAMPLE_TREE);
    const std::filesystem::path home = Directory() / "home";
    std::filesystem::create_directory(home);
    struct Case {
        const char* what;
        std::filesystem::path fifo;
        std::vector<std::string> settings;
        bool refused;
    };
    const Case cases[] = {
        {"the file LDAPCONF names", Directory() / "ldap.conf", {"LDAPCONF=" + (Directory() / "ldap.conf").string()},
         true},
        {"the file LDAPCONF names from the working folder", Directory() / "ldap.conf", {"LDAPCONF=ldap.conf"}, true},
        {"ldaprc in the home folder", home / "ldaprc", {}, true},
        {".ldaprc in the home folder", home / ".ldaprc", {}, true},
        {"the file LDAPRC names, in the home folder", home / "kavorine-tests-ldaprc",
         {"LDAPRC=kavorine-tests-ldaprc"}, true},
        {"the file LDAPRC names with a dot before it, in the home folder", home / ".kavorine-tests-ldaprc",
         {"LDAPRC=kavorine-tests-ldaprc"}, true},
        {"the file LDAPRC names with its whole path", Directory() / "kavorine-tests-ldaprc",
         {"LDAPRC=" + (Directory() / "kavorine-tests-ldaprc").string()}, true},
        // Files that the library does not read are not looked at.
        {"ldaprc in the working folder", Directory() / "ldaprc", {}, false},
        {"the file LDAPRC names, in the working folder", Directory() / "kavorine-tests-ldaprc",
         {"LDAPRC=kavorine-tests-ldaprc"}, false},
    };
    for (const Case& file : cases) {
        SCOPED_TRACE(file.what);
        ASSERT_EQ(mkfifo(file.fifo.c_str(), 0600), 0);
        LdapRun run = BoundRun(kBoundArguments);
        run.settings = file.settings;
        run.settings.insert(run.settings.begin(), "HOME=" + home.string());
        const ProcessResult result = RunAgainstLdap(run, Directory());
        std::filesystem::remove(file.fifo);
        if (file.refused) {
            ExpectRun(result, "\nNWCallsInit returned FFFFFFFF", 1,
                      "NetWare host client: LDAP library's configuration file " + file.fifo.string()
                          + ": not a regular file\n");
        } else {
            ExpectRun(result, kBoundReport, 0);
        }
    }
    // A folder is refused as well; the null device, which holds nothing, is not.
    const std::filesystem::path folder = Directory() / "ldap.conf.d";
    std::filesystem::create_directory(folder);
    LdapRun run = BoundRun(kBoundArguments);
    run.settings = {"LDAPCONF=" + folder.string()};
    ExpectRun(RunAgainstLdap(run, Directory()), "\nNWCallsInit returned FFFFFFFF", 1,
              "NetWare host client: LDAP library's configuration file " + folder.string() + ": not a regular file\n");
    run.settings = {"LDAPCONF=/dev/null"};
    ExpectRun(RunAgainstLdap(run, Directory()), kBoundReport, 0);
}

// The library's configuration is read without the program leaving its
// working folder, which it could not come back to when it may not search
// it: sudo -u keeps the folder of the user who ran it. The program runs as
// uid 65534 from a copy that user may reach.
TEST_F(LdapConfiguration, AWorkingFolderThatMayNotBeSearched)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "runs the program as another user, which only root may";
    const ProgramForAnyUser copy;
    if (copy.Program().empty())
        GTEST_SKIP() << "runs the program as another user, who could reach no copy of it: " << copy.Problem();
    const std::filesystem::path closed = Directory() / "closed";
    std::filesystem::create_directory(closed);
    std::filesystem::permissions(closed, std::filesystem::perms::owner_all);
    const std::string dn = "cn=WordPro,ou=Apps,o=Acme";
    ScriptedLdapServer server(
        {Answer({SearchResultEntry(dn, {{"appCaption", {"Word Processor"}}}), SearchResultDone(kResultSuccess)})});
    LdapRun run{{".CN=WordPro.OU=Apps.O=Acme", "/T"}, server.Url()};
    run.tlsOff = true;
    run.shortTimeouts = true;
    run.launcher = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    run.program = copy.Program();
    ExpectRun(RunAgainstLdap(run, closed), "\n.CN=WordPro.OU=Apps.O=Acme,Title,Word Processor", 0);
}

}  // namespace
