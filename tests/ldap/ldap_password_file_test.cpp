// Password files that are not plain files: a FIFO or a folder is refused
// before anything could wait on it, so that the usage screen and a read both
// end at once with the client's message. And first lines that are no
// password, refused before anything connects.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/ldap/ldap_program_test.h"
#include "tests/support/utf16_file.h"

namespace {

using namespace std::string_literals;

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

// The bytes of the first line, after the byte order mark of UTF-8 or
// UTF-16LE (FF FE) where the file begins with one, each refused with its
// line.
TEST_F(LdapPasswordFile, FirstLineThatIsNoPasswordIsRefusedBeforeAnythingConnects)
{
    PrivateSlapd& server = SharedServer();
    server.Load(KAVORINE_SAMPLE_TREE);
    const std::string zero(1, '\0');
    const std::string empty = "is empty";
    const std::string zeroByte = "holds a zero byte";
    const std::string tooLong = "is longer than 4096 bytes in UTF-8";
    const std::string halfPair = "is not well-formed UTF-16 (it holds half of a surrogate pair)";
    const struct {
        const char* what;
        std::string text;
        std::string words;  // after "the first line, the password, "
    } cases[] = {
        {"an empty file", "", empty},
        {"an empty line", "\r\nsecond line\n", empty},
        {"a byte order mark of UTF-8 alone", "\xEF\xBB\xBF\n", empty},
        {"a byte order mark of UTF-16LE alone", Utf16LeFile(u"\r\n"), empty},
        {"a zero byte", "pass" + zero + "word\n", zeroByte},
        {"a zero byte after the byte order mark of UTF-8", "\xEF\xBB\xBF" + zero + "password\n", zeroByte},
        {"U+0000 in UTF-16LE", Utf16LeFile(std::u16string(u"p\0w\n", 4)), zeroByte},
        {"UTF-16BE, its zero bytes", "\xFE\xFF\0p\0w\0\n"s, zeroByte},
        {"4097 bytes", std::string(4097, 'x') + "\n", tooLong},
        {"4097 bytes after the byte order mark of UTF-8", "\xEF\xBB\xBF" + std::string(4097, 'x'), tooLong},
        // 2732 bytes of UTF-16LE
        {"UTF-16LE of 4098 bytes in UTF-8", Utf16LeFile(std::u16string(1366, u'\u20AC') + u"\r\n"), tooLong},
        {"UTF-16LE, a first line longer than the file's room", Utf16LeFile(std::u16string(5000, u'x')), tooLong},
        {"UTF-16LE, a high surrogate before a letter", Utf16LeFile(u"p\xD834w\n"), halfPair},
        {"UTF-16LE, a high surrogate at the line's end", Utf16LeFile(u"p\xD834\r\n"), halfPair},
        {"UTF-16LE, a low surrogate alone", Utf16LeFile(u"\xDD1Ep\n"), halfPair},
        {"UTF-16LE, a lone byte at the file's end", Utf16LeFile(u"p") + "w",
         "is not well-formed UTF-16 (it ends in a lone byte)"},
    };
    for (const auto& file : cases) {
        SCOPED_TRACE(file.what);
        LdapRun run = BoundRun(kBoundArguments);
        run.passwordFile = WriteFileWithMode("password-" + std::to_string(&file - cases), file.text, 0600);
        const std::size_t logSize = server.LogSize();
        ExpectRun(RunAgainstLdap(run, Directory()), "\nNWCallsInit returned FFFFFFFF", 1,
                  "NetWare host client: password file " + *run.passwordFile + ": the first line, the password, "
                      + file.words + "\n");
        const std::string log = server.LogSince(logSize);
        EXPECT_EQ(log.find(" ACCEPT "), std::string::npos) << log;
        EXPECT_EQ(log.find(" BIND "), std::string::npos) << log;
    }
}

}  // namespace
