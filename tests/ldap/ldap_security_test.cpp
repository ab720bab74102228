// How nwclient protects its connection and binds: ldaps:// and
// StartTLS with the test CA's certificate, certificates that cannot be
// trusted, a server that offers no StartTLS, NWHOST_TLS=off; binds with the
// right and the wrong password, from password files of UTF-8 and of UTF-16LE
// as Windows writes them, password files that others may read, and the
// Working Directory that only a bound user may read. No password is ever
// shown, and none is sent where the client refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/ldap/ldap_program_test.h"
#include "tests/support/utf16_file.h"

namespace {

const std::string kStartTls = "EXT oid=1.3.6.1.4.1.1466.20037";
const std::vector<std::string> kArguments = {".CN=WordPro.OU=Apps.O=Acme", "/T", "/W"};
// This report and the next differ in the last field alone: the Working Directory reads None
// without a bind and F:\APPS\WP with one. A test that expects either string therefore also checks
// whether the run was bound.
const std::string kAnonymousReport = "\n.CN=WordPro.OU=Apps.O=Acme,Title,Word Processor,Work,None";
const std::string kBoundReport = "\n.CN=WordPro.OU=Apps.O=Acme,Title,Word Processor,Work,F:\\APPS\\WP";

class LdapSecurity : public LdapProgramTest {
protected:
    void SetUp() override
    {
        LdapProgramTest::SetUp();
        SharedServer().Load(KAVORINE_SAMPLE_TREE);
    }

    // The run, and what the server logged while it ran.
    struct LoggedRun {
        ProcessResult result;
        std::string log;
    };

    // The log's size is taken before the run, and only what was appended after that offset is
    // returned. Lines of earlier runs on the same server thus can neither satisfy nor spoil a
    // check on this one.
    static LoggedRun RunLogged(const PrivateSlapd& server, const LdapRun& run, const std::filesystem::path& directory)
    {
        const std::size_t logSize = server.LogSize();
        ProcessResult result = RunAgainstLdap(run, directory);
        return {std::move(result), server.LogSince(logSize)};
    }

    static std::string Password()
    {
        std::ifstream file(SharedServer().Setting("USER_PASSWORD_FILE"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // No password in what the program printed.
    static void ExpectNoPasswordShown(const ProcessResult& result)
    {
        // An empty password would be found at position 0 and fail both checks, so they cannot pass
        // for want of anything to look for.
        const std::string password = Password();
        EXPECT_EQ(result.standardOutput.find(password), std::string::npos);
        EXPECT_EQ(result.standardError.find(password), std::string::npos);
    }
};

// Each char becomes one UTF-16 unit of the same value, which is right for ASCII only: a byte of a
// longer UTF-8 sequence would become a wrong character of its own.
std::u16string Widened(const std::string& ascii)
{
    return {ascii.begin(), ascii.end()};
}

// A password beyond ASCII, with characters of two, three and four bytes in
// UTF-8 (the last a surrogate pair in UTF-16), written in both forms by the
// compiler.
const std::u16string kWidePassword = u"P\u00e4ssw\u00f6rd \u20ac \U0001D11E";
const std::string kWidePasswordUtf8 = reinterpret_cast<const char*>(u8"P\u00e4ssw\u00f6rd \u20ac \U0001D11E");

bool Holds(const std::string& log, const std::string& text)
{
    return log.find(text) != std::string::npos;
}

// The log shows a bind as the server's user: the password went to the server.
bool HoldsUserBind(const std::string& log)
{
    // The closing quote belongs to the text sought, so a DN that merely begins with the user's
    // does not match, nor does an anonymous bind, which has an empty DN.
    return Holds(log, "BIND dn=\"" + SharedServer().Setting("USER_DN") + "\"");
}

TEST_F(LdapSecurity, ProtectedConnectionsWithTheTestCertificate)
{
    const PrivateSlapd& server = SharedServer();
    struct Case {
        const char* what;
        const char* urlSetting;
        bool startTls;  // the log shows the StartTLS request
    };
    const Case cases[] = {
        {"ldaps://", "LDAPS_URL", false},
        {"ldap:// with StartTLS", "LDAP_URL", true},
        {"ldapi://", "LDAPI_URL", false},
    };
    for (const Case& connection : cases) {
        SCOPED_TRACE(connection.what);
        const LdapRun run{kArguments, server.Setting(connection.urlSetting), server.Setting("CA_FILE")};
        const LoggedRun logged = RunLogged(server, run, Directory());
        ExpectRun(logged.result, kAnonymousReport, 0);
        EXPECT_EQ(Holds(logged.log, kStartTls), connection.startTls) << logged.log;
        // The search shows that the question reached this server, and how the name is turned into
        // a DN: .CN=WordPro.OU=Apps.O=Acme is looked up as cn=WordPro,ou=Apps,o=Acme, with scope
        // 0, the entry itself.
        EXPECT_TRUE(Holds(logged.log, "SRCH base=\"cn=WordPro,ou=Apps,o=Acme\" scope=0")) << logged.log;
    }
}

// The refusal has to come before the bind. Each run therefore carries the right user and password
// file, and the log must still show no bind as that user: a client that checked the certificate
// too late would be caught there, even if it went on to report -625.
TEST_F(LdapSecurity, CertificatesThatCannotBeTrustedAreRefused)
{
    const PrivateSlapd& server = SharedServer();
    struct Case {
        const char* what;
        const char* urlSetting;
        std::optional<std::string> caFile;
    };
    const Case cases[] = {
        {"ldaps://, a certificate of another authority", "LDAPS_URL", server.Setting("OTHER_CA_FILE")},
        {"StartTLS, a certificate of another authority", "LDAP_URL", server.Setting("OTHER_CA_FILE")},
        {"ldaps://, no authority named", "LDAPS_URL", std::nullopt},
        {"StartTLS, no authority named", "LDAP_URL", std::nullopt},
    };
    for (const Case& connection : cases) {
        SCOPED_TRACE(connection.what);
        const std::string url = server.Setting(connection.urlSetting);
        const LdapRun run{kArguments, url, connection.caFile, server.Setting("USER_DN"),
                          server.Setting("USER_PASSWORD_FILE")};
        const LoggedRun logged = RunLogged(server, run, Directory());
        ExpectFailedRun(logged.result, "\nError! .CN=WordPro.OU=Apps.O=Acme- NWDSRead returned -625.", url);
        EXPECT_FALSE(HoldsUserBind(logged.log)) << logged.log;
        ExpectNoPasswordShown(logged.result);
    }
}

TEST_F(LdapSecurity, ServerWithoutStartTlsIsRefusedUnlessTlsIsOff)
{
    // A second server, started without TLS in a folder of its own; the process id in the folder's
    // name keeps test processes that run side by side apart. The server is stopped when the test
    // ends and plain is destroyed.
    PrivateSlapd plain(std::filesystem::path(::testing::TempDir())
                                 / ("kavorine-slapd-" + std::to_string(getpid()) + "-plain"),
                             false);
    plain.Load(KAVORINE_SAMPLE_TREE);
    const std::string url = plain.Setting("LDAP_URL");
    LdapRun run{kArguments, url, SharedServer().Setting("CA_FILE")};
    ExpectFailedRun(RunAgainstLdap(run, Directory()), "\nError! .CN=WordPro.OU=Apps.O=Acme- NWDSRead returned -625.",
                    url);
    run.tlsOff = true;
    ExpectRun(RunAgainstLdap(run, Directory()), kAnonymousReport, 0);
}

// A user to bind as with NWHOST_TLS=off is refused before anything connects:
// the run does not go on anonymously behind the user's back.
TEST_F(LdapSecurity, TlsOffSendsNoBind)
{
    const PrivateSlapd& server = SharedServer();
    LdapRun run = BoundRun(kArguments);
    run.tlsOff = true;
    const LoggedRun logged = RunLogged(server, run, Directory());
    ExpectRun(logged.result, "\nNWCallsInit returned FFFFFFFF", 1,
              "NetWare host client: NWHOST_TLS=off allows anonymous reads only: a password is never sent "
              "unprotected\n");
    EXPECT_FALSE(Holds(logged.log, " SRCH ")) << logged.log;
    EXPECT_FALSE(Holds(logged.log, " BIND ")) << logged.log;
    EXPECT_FALSE(Holds(logged.log, kStartTls)) << logged.log;
    ExpectNoPasswordShown(logged.result);
}

// Each row must end in the same bind: the log has to show USER_DN, however the user was named, and
// the report has to show the Working Directory. The rows vary the spelling of the name, the
// encoding of the password file and its line ends; only the first line counts as the password.
TEST_F(LdapSecurity, BindsAndTheWorkingDirectory)
{
    const PrivateSlapd& server = SharedServer();
    const std::string password = Password();
    const std::string dn = server.Setting("USER_DN");
    struct Case {
        const char* what;
        std::optional<std::string> user;
        std::string passwordFileText;
        std::string serverPassword = {};  // the user's password for this case alone, when given
    };
    const Case bound[] = {
        {"a DN", dn, password},
        {"a DN, the password on a line", dn, password + "\n"},
        {"a DN, the password on the first of two lines", dn, password + "\nsecond line\n"},
        {"a typed NDS name", ".CN=Reader.O=Staff", password},
        {"a typeless NDS name", ".Reader.Staff", password},
        {"UTF-16LE after its byte order mark, CR LF, as PowerShell writes it", dn,
         Utf16LeFile(Widened(password) + u"\r\nsecond line\r\n")},
        {"UTF-16LE after its byte order mark, LF", dn, Utf16LeFile(Widened(password) + u"\n")},
        {"UTF-16LE after its byte order mark, no line end", dn, Utf16LeFile(Widened(password))},
        {"UTF-8 after its byte order mark", dn, "\xEF\xBB\xBF" + password + "\r\n"},
        {"UTF-8 beyond ASCII", dn, kWidePasswordUtf8 + "\n", kWidePasswordUtf8},
        {"UTF-16LE beyond ASCII, as UTF-8", dn, Utf16LeFile(kWidePassword + u"\r\n"), kWidePasswordUtf8},
    };
    for (const Case& bind : bound) {
        SCOPED_TRACE(bind.what);
        // bind is a reference into bound, so the pointer difference is the row's index; it gives
        // each row its own file names, such as password-2 for the third.
        const std::string index = std::to_string(&bind - bound);
        if (!bind.serverPassword.empty()) {
            // The LDIF names a file with :< instead of holding the value, so bytes beyond ASCII
            // need no base64. The file gets no line end, since that would become part of the
            // password.
            const std::string value = WriteFileWithMode("server-password-" + index, bind.serverPassword, 0600);
            SharedServer().Modify(WriteFile("dn: " + dn + "\nchangetype: modify\nreplace: userPassword\n"
                                            "userPassword:< file://" + value + "\n"));
        }
        LdapRun run = BoundRun(kArguments);
        run.user = bind.user;
        run.passwordFile = WriteFileWithMode("password-" + index, bind.passwordFileText, S_IRUSR | S_IWUSR);
        const LoggedRun logged = RunLogged(server, run, Directory());
        ExpectRun(logged.result, kBoundReport, 0);
        EXPECT_TRUE(HoldsUserBind(logged.log)) << logged.log;
        // Modify made the server object forget which tree is loaded, so this Load really runs
        // although SetUp loaded the same file. Without it, a later row that relies on the user's
        // own password would be refused.
        if (!bind.serverPassword.empty())
            SharedServer().Load(KAVORINE_SAMPLE_TREE);  // the user's own password again
    }

    LdapRun anonymous = BoundRun(kArguments);
    anonymous.user.reset();
    anonymous.passwordFile.reset();
    ExpectRun(RunAgainstLdap(anonymous, Directory()), kAnonymousReport, 0);
}

// The client's message ends with Invalid credentials, the LDAP answer to a failed bind, so each
// row shows a refusal by the server and not by the client. A user that does not exist gets the
// same answer as a wrong password.
TEST_F(LdapSecurity, BindRefused)
{
    const PrivateSlapd& server = SharedServer();
    const std::string url = server.Setting("LDAP_URL");
    struct Case {
        const char* what;
        std::string user;
        std::string passwordFileText;
    };
    // Length is counted in UTF-8 bytes of the password, without mark or line end: the euro sign
    // takes three bytes, so 1365 of them and one x make 1365 * 3 + 1 = 4096, although they are
    // only 1366 units in UTF-16.
    const Case refused[] = {
        {"the wrong password", server.Setting("USER_DN"), "not the password\n"},
        {"no such user", "cn=Nobody,o=Staff", Password()},
        // The longest passwords taken reach the server.
        {"4096 bytes of UTF-8 after its byte order mark", server.Setting("USER_DN"),
         "\xEF\xBB\xBF" + std::string(4096, 'x') + "\n"},
        {"UTF-16LE of 4096 bytes in UTF-8", server.Setting("USER_DN"),
         Utf16LeFile(std::u16string(1365, u'\u20ac') + u"x\r\n")},
    };
    for (const Case& bind : refused) {
        SCOPED_TRACE(bind.what);
        LdapRun run = BoundRun(kArguments);
        run.user = bind.user;
        run.passwordFile = WriteFileWithMode(std::string("password-") + std::to_string(&bind - refused),
                                             bind.passwordFileText, S_IRUSR | S_IWUSR);
        const ProcessResult result = RunAgainstLdap(run, Directory());
        ExpectRun(result, "\nError! .CN=WordPro.OU=Apps.O=Acme- NWDSRead returned -669.", 1,
                  ClientErrorLine(url, "bind as " + bind.user + ": Invalid credentials"));
        ExpectNoPasswordShown(result);
    }
}

// The file holds the right password, so its mode alone is the reason to refuse it: 0640 lets the
// group read it, 0604 others, 0644 both.
TEST_F(LdapSecurity, PasswordFileThatOthersMayReadIsRefused)
{
    const PrivateSlapd& server = SharedServer();
    for (const mode_t mode : {mode_t{0640}, mode_t{0604}, mode_t{0644}}) {
        SCOPED_TRACE(mode);
        LdapRun run = BoundRun(kArguments);
        run.passwordFile = WriteFileWithMode("password-" + std::to_string(mode), Password(), mode);
        const LoggedRun logged = RunLogged(server, run, Directory());
        EXPECT_EQ(logged.result.exitStatus, 1);
        // No report may appear: falling back to an anonymous read would print the title.
        EXPECT_EQ(logged.result.standardOutput.find(",Title,"), std::string::npos) << logged.result.standardOutput;
        // Exactly one line is wanted: the first line end must be the last character. A text
        // without a line end gives npos, which cannot equal size() - 1 here, since the prefix
        // rules out an empty text.
        EXPECT_TRUE(logged.result.standardError.starts_with("NetWare host client: ")
                    && logged.result.standardError.find('\n') == logged.result.standardError.size() - 1)
            << logged.result.standardError;
        EXPECT_FALSE(HoldsUserBind(logged.log)) << logged.log;
        ExpectNoPasswordShown(logged.result);
    }
}

}  // namespace
