// Password files that are not plain files: a FIFO or a folder is refused
// before anything could wait on it, so that the usage screen and a read both
// end at once with the client's message.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/ldap/ldap_program_test.h"

namespace {

class LdapPasswordFile : public LdapProgramTest {};

TEST_F(LdapPasswordFile, ThatIsNotARegularFileIsRefusedBeforeItCanBlock)
{
    SharedServer().Load(KAVORINE_SAMPLE_TREE);
    const std::string fifo = (Directory() / "password-fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = (Directory() / "password-folder").string();
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::vector<std::string> read = {".CN=WordPro.OU=Apps.O=Acme", "/T"};
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string file;
    };
    const Case cases[] = {
        {"the usage screen, a FIFO", {"/?"}, fifo},
        {"a read, a FIFO", read, fifo},
        {"a read, a folder", read, folder},
    };
    for (const Case& run : cases) {
        SCOPED_TRACE(run.what);
        LdapRun settings = BoundRun(run.arguments);
        settings.passwordFile = run.file;
        ExpectRun(RunAgainstLdap(settings, Directory()), "\nNWCallsInit returned FFFFFFFF", 1,
                  "NetWare host client: password file " + run.file + ": not a regular file\n");
    }
}

}  // namespace
