// KAVORINE.EXE under Wine against the LDAP tests' private slapd, through the
// project's client libraries over Wine's own WLDAP32: the shared tables give
// the same bytes as over LDAP on Linux and from the tree file; names,
// values, TLS as this system allows it (Wine's WLDAP32 takes no certificate
// check), binds from a password file and from the credential store, waits
// within their bounds, and no LDAP library loaded by a tree-file run. The
// certificate check itself runs in LDAPHELP.EXE, on certificates that the
// test makes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/doubles/ldap_answers.h"
#include "tests/ldap/ldap_program_test.h"
#include "tests/ldap/servers/refusing_port.h"
#include "tests/ldap/servers/scripted_ldap_server.h"
#include "tests/support/utf16_file.h"
#include "wine_process.h"

namespace {

const std::string kProgram = KAVORINE_WINDOWS_BUILD_DIR "/bin/KAVORINE.EXE";
const std::string kHelper = KAVORINE_WINDOWS_BUILD_DIR "/test-programs/LDAPHELP.EXE";
// Longer than any bound that a test sets, shorter than the client's own.
constexpr int kSecondsAllowed = 25;

const char* const kUnverifiedWarning =
    "warning: NWHOST_TLS=unverified: the client's check of the server's certificate is off (Windows' own TLS "
    "layer may still refuse a certificate that it does not trust), and whoever can reach the connection may pose "
    "as the server";
const char* const kCannotCheck =
    "this system cannot check the server's certificate (its LDAP client takes no certificate check), so TLS is "
    "refused";

// The one line of the client on standard error, as it arrives from Wine.
std::string ClientLine(const std::string& url, const std::string& words)
{
    return WindowsLines(ClientErrorLine(url, words));
}

// The test certificates (make-test-certificates.sh) and what the client's
// check says of each, for the host localhost; nothing for the good one.
const std::string kRefused = "the server's certificate was refused: ";
const std::pair<const char*, std::string> kCertificateVerdicts[] = {
    {"good", ""},
    {"unknown-ca", kRefused + "it is not signed by a CA that the Windows user trusts"},
    {"self-signed", kRefused + "it is not signed by a CA that the Windows user trusts"},
    {"wrong-name", kRefused + "it does not name the host localhost"},
    {"expired", kRefused + "it has expired or is not valid yet"},
    {"not-yet-valid", kRefused + "it has expired or is not valid yet"},
    {"client-only", kRefused + "it is not for a server"},
};

class WineLdap : public ProgramTest {
protected:
    static std::string Url() { return SharedServer().Setting("LDAP_URL"); }
    static std::string TlsUrl() { return SharedServer().Setting("LDAPS_URL"); }

    ProcessResult RunWine(const std::vector<std::string>& arguments, const std::vector<std::string>& settings,
                          const std::optional<std::string>& input = std::nullopt)
    {
        return RunUnderWineWith(kProgram, arguments, Directory().string(), settings, kSecondsAllowed, input);
    }

    // A read as a user makes it here: over StartTLS without the certificate
    // check, bound as the server's user with its password file.
    static std::vector<std::string> BoundSettings(const std::string& url)
    {
        const PrivateSlapd& server = SharedServer();
        return {"NWHOST_TREE=" + url, "NWHOST_TLS=unverified", "NWHOST_USER=" + server.Setting("USER_DN"),
                "NWHOST_PASSWORD_FILE=" + WindowsPath(server.Setting("USER_PASSWORD_FILE"))};
    }

    // The tree loaded and read bound; the warning of NWHOST_TLS=unverified,
    // which every run that connects writes first, taken off standard error.
    ProcessResult RunWithInput(const std::vector<std::string>& arguments, const std::string& tree,
                               const std::optional<std::string>& input) override
    {
        SharedServer().Load(tree);
        ProcessResult result = RunWine(arguments, BoundSettings(Url()), input);
        const std::string warning = ClientLine(Url(), kUnverifiedWarning);
        if (result.standardError.starts_with(warning))
            result.standardError.erase(0, warning.size());
        return result;
    }

    std::string Received(const std::string& text) const override { return WindowsLines(text); }

    std::string NoSuchObjectError(const std::string& dn) const override
    {
        return ClientError("search of " + dn + ": No Such Object");
    }

    std::string ClientError(const std::string& words) const override { return ClientLine(Url(), words); }

    // A file of the test's own that holds `text`, by its Windows name. Wine
    // gives a file the access list of its mode: 0600 allows its owner alone.
    std::string WindowsFile(const std::string& name, const std::string& text, mode_t mode = 0600)
    {
        const std::filesystem::path path = Directory() / name;
        std::ofstream(path, std::ios::binary) << text;
        chmod(path.c_str(), mode);
        return WindowsPath(path.string());
    }

    ProcessResult Helper(const std::vector<std::string>& arguments)
    {
        return RunUnderWineWith(kHelper, arguments, Directory().string(), {}, kSecondsAllowed);
    }

    // A bound read of the shared server over StartTLS and over ldaps, with
    // NWHOST_TLS as it comes (on): the certificate checked.
    struct CheckedTlsRun {
        std::string url;
        std::string doing;  // the step that a refusal names
        std::vector<std::string> settings;
    };
    static std::vector<CheckedTlsRun> CheckedTlsRuns()
    {
        std::vector<CheckedTlsRun> runs = {{Url(), "StartTLS", {}}, {TlsUrl(), "TLS connection", {}}};
        for (CheckedTlsRun& run : runs) {
            run.settings = BoundSettings(run.url);
            run.settings.erase(run.settings.begin() + 1);  // NWHOST_TLS=unverified
        }
        return runs;
    }

    // Whether this lane's WLDAP32 takes the client's certificate check, as
    // LDAPHELP finds out: where it does, the check runs for real.
    bool TakesCertificateCheck()
    {
        const ProcessResult probe = Helper({"takes-check"});
        EXPECT_EQ(probe.exitStatus, 0) << probe.standardError;
        return probe.standardOutput == "taken";
    }

    // The test certificates for the host localhost, with their CA among the
    // Wine user's trusted roots until the test ends.
    std::filesystem::path TrustedCertificates()
    {
        const std::filesystem::path certificates = Directory() / "certificates";
        EXPECT_EQ(RunProcess({{"bash", KAVORINE_SOURCE_DIR "/tests/ldap/make-test-certificates.sh",
                               certificates.string(), "localhost"}})
                      .exitStatus,
                  0);
        const std::string ca = WindowsPath((certificates / "ca.pem").string());
        UndoAtTheEnd({"distrust", ca});
        EXPECT_EQ(Helper({"trust", ca}).exitStatus, 0);
        return certificates;
    }

    // What the helper made in the Wine prefix (a trusted root, a credential),
    // undone by the helper when the test ends, however it ends.
    void UndoAtTheEnd(std::vector<std::string> undo) { undo_.push_back(std::move(undo)); }
    void TearDown() override
    {
        for (const std::vector<std::string>& undo : undo_)
            EXPECT_EQ(Helper(undo).exitStatus, 0) << undo.front();
        ProgramTest::TearDown();
    }

private:
    std::vector<std::vector<std::string>> undo_;
};

// The tables against the server of the rule's names, read bound over
// StartTLS, and against the eDirectory-like one, read anonymously over plain
// LDAP: Wine's TLS brings no answer as long as its subschema (some 50 KB; a
// message longer than a TLS record does not come at all).
class WineLdapTablesTest : public WineLdap, public ::testing::WithParamInterface<ServerSchema> {
protected:
    PrivateSlapd& Server() const { return SharedServer(GetParam()); }
    std::string ServerUrl() const { return Server().Setting("LDAP_URL"); }

    ProcessResult RunWithInput(const std::vector<std::string>& arguments, const std::string& tree,
                               const std::optional<std::string>& input) override
    {
        if (GetParam() == ServerSchema::Rule)
            return WineLdap::RunWithInput(arguments, tree, input);
        Server().Load(tree);
        return RunWine(arguments, {"NWHOST_TREE=" + ServerUrl(), "NWHOST_TLS=off"}, input);
    }

    std::string NoSuchObjectError(const std::string& dn) const override
    {
        return ClientError("search of " + dn + ": No Such Object");
    }

    std::string ClientError(const std::string& words) const override { return ClientLine(ServerUrl(), words); }
};

using WineLdapTables = WineLdapTablesTest;

TEST_P(WineLdapTables, WorkedExamplesOfTheReportLine)
{
    ExpectWorkedExamplesOfTheReportLine();
}

TEST_P(WineLdapTables, EndsOfTheRunWithoutFaults)
{
    ExpectEndsOfTheRunWithoutFaults();
}

TEST_P(WineLdapTables, EveryAttributeOfOneObjectInReportOrder)
{
    ExpectEveryAttributeOfOneObjectInReportOrder();
}

TEST_P(WineLdapTables, ObjectHoldingNoneOfTheRequestedAttributes)
{
    ExpectObjectHoldingNoneOfTheRequestedAttributes();
}

TEST_P(WineLdapTables, NotesOfEverySizeCrossTheStreamWhole)
{
    ExpectNotesOfEverySize();
}

TEST_P(WineLdapTables, LongValuesAreShownWhole)
{
    ExpectLongValuesShownWhole();
}

TEST_P(WineLdapTables, ValueFormsAtTheirEdges)
{
    ExpectValueFormsAtTheirEdges();
}

TEST_P(WineLdapTables, FirstValueOfEachMultiValuedAttribute)
{
    ExpectFirstValueOfEachMultiValuedAttribute();
}

TEST_P(WineLdapTables, EachNameOnStandardInputAsItsOwnRun)
{
    ExpectEachListedNameAsItsOwnRun();
}

TEST_P(WineLdapTables, EachObjectOfAContainerAsItsOwnRun)
{
    ExpectEachObjectOfAContainerAsItsOwnRun();
}

TEST_P(WineLdapTables, SampleTree)
{
    ExpectRun(Run(kSampleTreeArguments, KAVORINE_SAMPLE_TREE), WindowsLines(kSampleTreeReport), 0);
}

INSTANTIATE_TEST_SUITE_P(BothServers, WineLdapTables, kBothSchemas, SchemaName);

// Names typed, typeless, relative to the URL's base DN and with escapes find
// their object; a name of no object ends with -601 and the server's words.
TEST_F(WineLdap, NamesFindTheirObject)
{
    const std::vector<std::string> escaped = {".CN=Word\\.Pro.OU=Apps.O=Acme", ".CN=Smith\\, John.OU=Apps.O=Acme",
                                              ".CN=#1 \"Quoted\" <Angled>; Semi.OU=Apps.O=Acme"};
    std::string objects = R"(".CN=WordPro.OU=Apps.O=Acme": {"App:Version String": "5.1"})";
    for (std::size_t index = 0; index < escaped.size(); ++index)
        objects += ", " + JsonString(escaped[index]) + R"(: {"App:Version String": "E)" + std::to_string(index) + "\"}";
    SharedServer().Load(WriteTree(objects));
    struct Case {
        std::string baseDn;
        std::string name;
        std::string version;
    };
    std::vector<Case> cases = {
        {"", ".CN=WordPro.OU=Apps.O=Acme", "5.1"}, {"", ".WordPro.Apps.Acme", "5.1"},
        {"o=Acme", "WordPro.Apps", "5.1"},         {"ou=Apps,o=Acme", "CN=WordPro", "5.1"},
    };
    for (std::size_t index = 0; index < escaped.size(); ++index)
        cases.push_back({"", escaped[index], "E" + std::to_string(index)});
    for (const Case& read : cases) {
        SCOPED_TRACE(read.name + " under " + read.baseDn);
        std::vector<std::string> settings = BoundSettings(Url() + read.baseDn);
        ProcessResult result = RunWine({read.name, "/V"}, settings);
        EXPECT_EQ(result.standardOutput, WindowsLines("\n" + read.name + ",Ver," + read.version));
        EXPECT_EQ(result.exitStatus, 0);
    }
    const ProcessResult missing = RunWine({".Nobody.Apps.Acme", "/V"}, BoundSettings(Url()));
    ExpectRun(missing, WindowsLines("\nError! .Nobody.Apps.Acme- NWDSRead returned -601."), 1,
              ClientLine(Url(), kUnverifiedWarning) + NoSuchObjectError("cn=Nobody,ou=Apps,o=Acme"));
}

// The notes of a mebibyte are read over plain LDAP: Wine's TLS does not
// bring an answer that large within the bound.
TEST_F(WineLdap, NotesOfAMebibyteAndAValueLargerThanTheResultCapacity)
{
    std::string notes;
    for (int line = 1; notes.size() < (1u << 20); ++line)
        notes += "Line " + std::to_string(line) + " of the notes.\r\n";
    notes.resize(1u << 20);
    const std::string tree = WriteTree(R"(".CN=App1.OU=OU.O=O": {"App:Caption": "Notes", "App:Administrator Notes": )"
                                       + JsonString(notes) + "}");
    SharedServer().Load(tree);
    ExpectRun(RunWine({".App1.OU.O", "/A", "/T"}, {"NWHOST_TREE=" + Url(), "NWHOST_TLS=off"}),
              WindowsLines("\n.App1.OU.O,Admin," + notes + ",Title,Notes"), 0);
    const std::string large =
        WriteTree(R"(".CN=App1.OU=OU.O=O": {"App:Caption": )" + JsonString(std::string(5000, 'C')) + "}");
    const ProcessResult result = Run({".App1.OU.O", "/T"}, large);
    EXPECT_EQ(result.standardOutput, WindowsLines("\nError! .App1.OU.O- NWDSRead returned -649."));
    EXPECT_EQ(result.exitStatus, 1);
}

// Where WLDAP32 takes no certificate check (Wine 8), TLS is refused before
// anything reaches the server; where it takes it, the check refuses the
// certificate of a CA that the Windows user does not trust before any bind.
// Either way the user may choose to go without the client's check.
TEST_F(WineLdap, TlsIsCheckedOrRefusedUnlessChosen)
{
    PrivateSlapd& server = SharedServer();
    server.Load(KAVORINE_SAMPLE_TREE);
    const bool checked = TakesCertificateCheck();
    for (const CheckedTlsRun& tls : CheckedTlsRuns()) {
        SCOPED_TRACE(tls.url);
        std::size_t logged = server.LogSize();
        ExpectRun(RunWine(kBoundArguments, tls.settings), WindowsLines(kBoundReadUnreachable), 1,
                  ClientLine(tls.url, tls.doing + ": "
                                          + (checked ? "the server's certificate was refused: it is not signed by a "
                                                       "CA that the Windows user trusts"
                                                     : kCannotCheck)));
        std::string log = server.LogSince(logged);
        EXPECT_EQ(log.find(checked ? "BIND dn=" : "ACCEPT"), std::string::npos) << log;

        logged = server.LogSize();
        ExpectRun(RunWine(kBoundArguments, BoundSettings(tls.url)), WindowsLines(kBoundReport), 0,
                  ClientLine(tls.url, kUnverifiedWarning));
        log = server.LogSince(logged);
        EXPECT_NE(log.find("TLS established"), std::string::npos) << log;
        EXPECT_LT(log.find("TLS established"), log.find("BIND dn=")) << log;
    }
}

// Where WLDAP32 takes the check, a server shows each of the test
// certificates over StartTLS and ldaps: the good one binds and reads, each
// other one is refused in the check's own words, and no BIND reaches the
// server, whichever call WLDAP32 makes the handshake in.
TEST_F(WineLdap, EachCertificateIsCheckedBeforeTheBind)
{
    if (!TakesCertificateCheck())
        GTEST_SKIP() << "this WLDAP32 takes no certificate check: TLS is refused (TlsIsCheckedOrRefusedUnlessChosen)";
    const std::filesystem::path certificates = TrustedCertificates();
    for (const auto& [certificate, why] : kCertificateVerdicts) {
        const ServerCertificate shown{(certificates / (std::string(certificate) + ".pem")).string(),
                                      (certificates / "server-key.pem").string()};
        PrivateSlapd server(Directory() / (std::string("slapd-") + certificate), true, shown);
        server.Load(KAVORINE_SAMPLE_TREE);
        const std::pair<std::string, std::string> transports[] = {{server.Setting("LDAP_URL"), "StartTLS"},
                                                                   {server.Setting("LDAPS_URL"), "TLS connection"}};
        for (auto [url, doing] : transports) {
            url.replace(url.find("127.0.0.1"), 9, "localhost");
            SCOPED_TRACE(std::string(certificate) + ", " + url);
            const std::vector<std::string> settings = {
                "NWHOST_TREE=" + url, "NWHOST_USER=" + server.Setting("USER_DN"),
                "NWHOST_PASSWORD_FILE=" + WindowsPath(server.Setting("USER_PASSWORD_FILE"))};
            const std::size_t logged = server.LogSize();
            const ProcessResult result = RunWine(kBoundArguments, settings);
            const std::string log = server.LogSince(logged);
            if (why.empty()) {
                ExpectRun(result, WindowsLines(kBoundReport), 0, "");
                EXPECT_LT(log.find("TLS established"), log.find("BIND dn=")) << log;
            } else {
                ExpectRun(result, WindowsLines(kBoundReadUnreachable), 1, ClientLine(url, doing + ": " + why));
                EXPECT_EQ(log.find("BIND dn="), std::string::npos) << log;
            }
        }
    }
}

// A WLDAP32 that takes the check and never calls it (a stand-in in the
// system folder of a prefix of the test's own) gets neither the password
// nor any read: the connection was not checked.
TEST_F(WineLdap, AConnectionWhoseCertificateWasNeverCheckedIsNotUsed)
{
    const std::filesystem::path prefix = WinePrefix() + "-standin-" + std::to_string(getpid());
    std::filesystem::remove_all(prefix);
    // Its server stopped and the prefix removed however the test ends.
    const struct Removed {
        const std::filesystem::path& prefix;
        ~Removed()
        {
            StopWineServer(prefix.string());
            std::filesystem::remove_all(prefix);
        }
    } removed{prefix};
    ASSERT_EQ(RunProcess({{"cp", "-al", WinePrefix(), prefix.string()}}).exitStatus, 0);
    // Its own registry, and the stand-in in place of the system's WLDAP32.
    for (const char* hive : {"system.reg", "user.reg", "userdef.reg"}) {
        std::filesystem::remove(prefix / hive);
        std::filesystem::copy_file(std::filesystem::path(WinePrefix()) / hive, prefix / hive);
    }
    const std::filesystem::path system = prefix / "drive_c/windows/syswow64";
    const std::filesystem::path folder =
        std::filesystem::exists(system) ? system : prefix / "drive_c/windows/system32";
    std::filesystem::remove(folder / "wldap32.dll");
    std::filesystem::copy_file(KAVORINE_WINDOWS_BUILD_DIR "/test-programs/standin-wldap32/wldap32.dll",
                               folder / "wldap32.dll");
    StartWineServer(prefix.string());
    for (const CheckedTlsRun& tls : CheckedTlsRuns()) {
        SCOPED_TRACE(tls.url);
        std::vector<std::string> settings = tls.settings;
        settings.push_back("WINEPREFIX=" + prefix.string());
        settings.push_back("WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d;wldap32=n");
        ExpectRun(RunWine(kBoundArguments, settings), WindowsLines(kBoundReadUnreachable), 1,
                  ClientLine(tls.url, tls.doing + ": the server's certificate was not checked: this system's LDAP "
                                                  "client took the check but never called it, so the connection is "
                                                  "not used"));
    }
}

TEST_F(WineLdap, TlsOffReadsPlainAndAnonymousOnly)
{
    PrivateSlapd& server = SharedServer();
    server.Load(KAVORINE_SAMPLE_TREE);
    std::size_t logged = server.LogSize();
    // The Working Directory is for bound users only.
    ExpectRun(RunWine(kBoundArguments, {"NWHOST_TREE=" + Url(), "NWHOST_TLS=off"}),
              WindowsLines("\n.CN=WordPro.OU=Apps.O=Acme,Title,Word Processor,Work,None"), 0);
    std::string log = server.LogSince(logged);
    EXPECT_EQ(log.find("STARTTLS"), std::string::npos) << log;
    EXPECT_EQ(log.find("BIND dn="), std::string::npos) << log;

    std::vector<std::string> bound = BoundSettings(Url());
    bound[1] = "NWHOST_TLS=off";
    logged = server.LogSize();
    ExpectRun(RunWine(kBoundArguments, bound), WindowsLines("\nNWCallsInit returned FFFFFFFF"), 1,
              WindowsLines("NetWare host client: NWHOST_TLS=off allows anonymous reads only: a password is never "
                           "sent unprotected\n"));
    EXPECT_EQ(server.LogSince(logged).find("ACCEPT"), std::string::npos);
}

// Settings that the client refuses on Windows before it connects, each with
// one line.
TEST_F(WineLdap, SettingsThatWindowsRefuses)
{
    const std::string url = Url();
    const std::string user = "NWHOST_USER=" + SharedServer().Setting("USER_DN");
    const std::string passwordFile = "NWHOST_PASSWORD_FILE=" + WindowsPath(SharedServer().Setting("USER_PASSWORD_FILE"));
    const std::string target = "kavorine-test-none-" + std::to_string(getpid());
    const std::string readable = WindowsFile("readable-password", "secret\n", 0644);
    // UTF-16LE as PowerShell writes it, U+0000 in its first line.
    const std::string zeroByte = WindowsFile("zero-byte-password", Utf16LeFile(std::u16string(u"p\0w\r\n", 5)));
    const std::string oddTarget = "kavorine-test-odd-" + std::to_string(getpid());
    ASSERT_EQ(Helper({"credential-bytes", oddTarget, SharedServer().Setting("USER_DN"), "7000610073"}).exitStatus, 0);
    UndoAtTheEnd({"forget", oddTarget});
    // Hosts that WLDAP32 would read as a list, or as a host and a port, of
    // which the server's own would be one; read plain, so that nothing but
    // the host keeps them from the server.
    const std::string port = SharedServer().Setting("LDAP_PORT");
    const std::string spaced = "ldap://127.0.0.1%20localhost:" + port + "/";
    const std::string tabbed = "ldap://localhost%09127.0.0.1:" + port + "/";
    const std::string colon = "ldap://127.0.0.1%3A" + port + ":" + port + "/";
    const std::string ipv6 = "ldap://[::1]:" + port + "/";
    const std::string blank = ": the server's name holds a space or another blank, which Windows' LDAP client would "
                              "take for a list of servers";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"NWHOST_TREE=ldapi://%2Ftmp%2Fslapd%2Fldapi/"},
         "tree ldapi://%2Ftmp%2Fslapd%2Fldapi/: ldapi:// is not served on Windows, which has no local LDAP socket"},
        {{"NWHOST_TREE=ldap:///o=Acme"},
         "tree ldap:///o=Acme: the URL names no server, and on Windows no LDAP library configuration names one"},
        {{"NWHOST_TREE=" + url, "NWHOST_TLS=maybe"}, "NWHOST_TLS takes \"on\", \"off\" or \"unverified\""},
        // The tests run Wine without a terminal, which then gives no console.
        {{"NWHOST_TREE=" + url, user},
         "NWHOST_USER needs a password: from NWHOST_PASSWORD_FILE or NWHOST_CREDENTIAL, or asked for at a console, "
         "and this run has none (CONIN$: Windows error 6)"},
        {{"NWHOST_TREE=" + url, "NWHOST_PASSWORD_FILE=" + readable},
         "NWHOST_USER goes with NWHOST_PASSWORD_FILE or NWHOST_CREDENTIAL"},
        {{"NWHOST_TREE=" + url, user, passwordFile, "NWHOST_CREDENTIAL=" + target},
         "NWHOST_PASSWORD_FILE and NWHOST_CREDENTIAL: one of them, not both"},
        {{"NWHOST_TREE=" + url, user, "NWHOST_PASSWORD_FILE=" + readable},
         "password file " + readable
             + ": others can read or change it; its access list must allow the user, SYSTEM and the Administrators "
               "alone"},
        {{"NWHOST_TREE=" + url, user, "NWHOST_CREDENTIAL=" + target},
         "credential " + target + ": no generic credential of that name in the user's credential store (cmdkey "
             "/generic:" + target + " /user:NAME /pass)"},
        {{"NWHOST_TREE=" + url, user, "NWHOST_PASSWORD_FILE=" + zeroByte},
         "password file " + zeroByte + ": the first line, the password, holds a zero byte"},
        {{"NWHOST_TREE=" + url, user, "NWHOST_CREDENTIAL=" + oddTarget},
         "credential " + oddTarget + ": the stored password is not UTF-16 text: it has an odd number of bytes (5)"},
        {{"NWHOST_TREE=" + spaced, "NWHOST_TLS=off"}, "tree " + spaced + blank},
        {{"NWHOST_TREE=" + tabbed, "NWHOST_TLS=off"}, "tree " + tabbed + blank},
        {{"NWHOST_TREE=" + colon, "NWHOST_TLS=off"},
         "tree " + colon + ": the server's name holds a colon, which Windows' LDAP client would take for the start "
             "of a port"},
        {{"NWHOST_TREE=" + ipv6, "NWHOST_TLS=off"},
         "tree " + ipv6 + ": an IPv6 address is not taken on Windows, whose LDAP client reads a colon as the start "
             "of a port; name the server by its host name or IPv4 address"},
    };
    PrivateSlapd& server = SharedServer();
    for (const auto& [settings, words] : cases) {
        SCOPED_TRACE(words);
        const std::size_t logged = server.LogSize();
        ExpectRun(RunWine(kBoundArguments, settings), WindowsLines("\nNWCallsInit returned FFFFFFFF"), 1,
                  WindowsLines("NetWare host client: " + words + "\n"));
        EXPECT_EQ(server.LogSince(logged).find("ACCEPT"), std::string::npos);
    }
}

// Runs the rest of its arguments with a pseudo-terminal of its own for its
// standard input and standard error, as a user's console, and its standard
// output as it was; writes the bytes of its first argument there as typed
// and what the terminal showed to the file of its second. The keys are typed
// once Wine has made the terminal raw to read the console, as a user types
// who waits for the prompt: what comes before that, Wine may flush from the
// terminal. The terminal is wide, so that no line wraps.
const char* const kTypedAtTerminal = R"(
import fcntl, os, select, struct, sys, termios
typed, shown, command = sys.argv[1], sys.argv[2], sys.argv[3:]
terminal, user = os.openpty()
fcntl.ioctl(user, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 1000, 0, 0))
child = os.fork()
if child == 0:
    os.close(terminal)
    os.setsid()
    fcntl.ioctl(user, termios.TIOCSCTTY, 0)
    os.dup2(user, 0)
    os.dup2(user, 2)
    os.execvp(command[0], command)
os.close(user)
ended = None
with open(shown, "wb", buffering=0) as out:
    while True:
        if typed and ended is None and not termios.tcgetattr(terminal)[3] & termios.ICANON:
            os.write(terminal, typed.encode())
            typed = ""
        # Until the program has ended and what it drew is read: Wine's own
        # processes that it started may hold the terminal for longer.
        if ended is None:
            pid, status = os.waitpid(child, os.WNOHANG)
            ended = status if pid == child else None
        try:
            ready, _, _ = select.select([terminal], [], [], 0.05)
            chunk = os.read(terminal, 4096) if ready else None
        except OSError:
            break
        if chunk:
            out.write(chunk)
        elif ended is not None or chunk == b"":
            break
code = os.waitstatus_to_exitcode(ended if ended is not None else os.waitpid(child, 0)[1])
sys.exit(code if code >= 0 else 128 - code)
)";

// Text as Wine's console draws it on a terminal: the cursor hidden and shown
// about each character, a blank as "erase to the end, one step right", and
// once the terminal is cooked again a line end as CR and the terminal's own
// CR LF.
std::string TerminalText(std::string drawn)
{
    for (const auto& [drawing, text] : {std::pair<std::string, std::string>{"\x1b[?25l", ""}, {"\x1b[?25h", ""},
                                        {"\x1b[K\x1b[1C", " "}, {"\r\r\n", "\r\n"}}) {
        for (std::size_t at = drawn.find(drawing); at != std::string::npos; at = drawn.find(drawing, at))
            drawn.replace(at, drawing.size(), text);
    }
    return drawn;
}

// NWHOST_USER without a password file or a credential, at a console: the
// password is asked for there, its echo off, and the typed line is checked as
// a password file's first line is. A line too long is read to its end, so
// that the run still ends.
TEST_F(WineLdap, PasswordTypedAtTheConsole)
{
    SharedServer().Load(KAVORINE_SAMPLE_TREE);
    std::ifstream passwordFile(SharedServer().Setting("USER_PASSWORD_FILE"));
    std::string password;
    std::getline(passwordFile, password);
    const std::string dn = SharedServer().Setting("USER_DN");
    const std::string refused = WindowsLines("\nNWCallsInit returned FFFFFFFF");
    const std::string unread = "NetWare host client: the password typed at the console ";
    struct Typing {
        std::string typed;
        std::string report;
        int exitStatus;
        std::string shownAfter;  // on the terminal after the prompt
    };
    const Typing cases[] = {
        {password + "\r", WindowsLines(kBoundReport), 0, "\r\n" + ClientLine(Url(), kUnverifiedWarning)},
        {"\r", refused, 1, "\r\n" + unread + "is empty\r\n"},
        {std::string(5000, 'p') + "\r", refused, 1, "\r\n" + unread + "is longer than 4096 bytes in UTF-8\r\n"},
        // Ctrl-C ends the program as it ends a console program, with nothing
        // more written: STATUS_CONTROL_C_EXIT, of which Wine's exit status
        // is the lowest byte.
        {"\x03", "", 0x3A, ""},
    };
    std::vector<std::string> settings = BoundSettings(Url());
    settings.pop_back();  // NWHOST_PASSWORD_FILE
    const std::string shown = (Directory() / "terminal").string();
    for (const Typing& typing : cases) {
        SCOPED_TRACE(typing.typed.substr(0, 20));
        const ProcessResult result =
            RunUnderWineWith(kProgram, kBoundArguments, Directory().string(), settings, kSecondsAllowed,
                             std::nullopt, {KAVORINE_PYTHON, "-c", kTypedAtTerminal, typing.typed, shown});
        ExpectRun(result, typing.report, typing.exitStatus, "");
        const std::string terminal = TerminalText(ReadFile(shown));
        // All that the terminal shows: the typed line never comes back.
        EXPECT_EQ(terminal, "Password for " + dn + ": " + typing.shownAfter);
    }
}

// Wine locks a page as Linux does (VirtualLock is mlock there): where the
// locked-memory limit (RLIMIT_MEMLOCK) allows none, a password file is
// refused before anything connects, and an anonymous read goes on. Root is
// not bound by the limit: CAP_IPC_LOCK is dropped.
TEST_F(WineLdap, PasswordWhosePagesCannotBeLockedIsRefused)
{
    SharedServer().Load(KAVORINE_SAMPLE_TREE);
    std::vector<std::string> launcher = {"prlimit", "--memlock=0:0", "--"};
    if (geteuid() == 0)
        launcher.insert(launcher.begin(), {"setpriv", "--bounding-set=-ipc_lock", "--inh-caps=-ipc_lock", "--"});
    const std::vector<std::string> settings = BoundSettings(Url());
    const std::size_t logged = SharedServer().LogSize();
    ExpectRun(RunUnderWineWith(kProgram, kBoundArguments, Directory().string(), settings, kSecondsAllowed,
                               std::nullopt, launcher),
              WindowsLines("\nNWCallsInit returned FFFFFFFF"), 1,
              WindowsLines("NetWare host client: password file " + WindowsPath(SharedServer().Setting("USER_PASSWORD_FILE"))
                           + ": cannot lock the memory that holds the password (16 KiB): Windows error 5\n"));
    EXPECT_EQ(SharedServer().LogSince(logged).find("ACCEPT"), std::string::npos);

    const ProcessResult anonymous = RunUnderWineWith(kProgram, {".CN=WordPro.OU=Apps.O=Acme", "/T"},
                                                     Directory().string(), {settings[0], "NWHOST_TLS=unverified"},
                                                     kSecondsAllowed, std::nullopt, launcher);
    ExpectRun(anonymous, WindowsLines("\n.CN=WordPro.OU=Apps.O=Acme,Title,Word Processor"), 0,
              ClientLine(Url(), kUnverifiedWarning));
}

// The password file's check of its access list, on lists laid out in memory
// (Wine keeps on a file only the entries of its mode): who each entry lets
// read or change the file, and entries of types that the check does not
// weigh.
TEST_F(WineLdap, PasswordFileAccessListsByTheirEntries)
{
    const std::string kept = "kept";
    const std::string open =
        "others can read or change it; its access list must allow the user, SYSTEM and the Administrators alone";
    const auto notWeighed = [](const std::string& type) {
        return "its access list holds an entry of a type that this check does not weigh (ACE type 0x" + type
               + "), which could let others read or change it";
    };
    // Entries: type, flags, mask, SID. 001F01FF is all of a file's rights,
    // 00120089 reading it, 00120000 reading its access list and waiting on it.
    const std::string userAll = "00,00,001F01FF,USER";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{userAll, "00,00,001F01FF,SY", "00,00,001F01FF,BA"}, kept},
        {{userAll, "00,00,00120089,WD"}, open},
        {{userAll, "00,00,80000000,AU"}, open},   // GENERIC_READ
        {{userAll, "00,00,10000000,BU"}, open},   // GENERIC_ALL
        {{userAll, "00,00,00120000,WD"}, kept},   // neither reads nor changes the file
        {{"09,00,00120089,WD", userAll}, open},   // a callback allow entry, its condition taken as holding
        {{"09,00,001F01FF,USER"}, kept},
        {{"01,00,001F01FF,WD", userAll}, kept},   // a deny entry
        {{userAll, "00,08,001F01FF,WD"}, kept},   // inherit-only: for what a folder holds
        {{userAll, "11,00,00000001,S-1-16-8192"}, kept},  // a mandatory label (medium)
        {{userAll, "05,00,00120089,USER"}, notWeighed("05")},  // an object allow entry
        {{userAll, "0B,00,00120089,USER"}, notWeighed("0B")},  // a callback object allow entry
        {{userAll, "04,00,00120089,USER"}, notWeighed("04")},  // a compound entry
        {{userAll, "2A,00,00000000,USER"}, notWeighed("2A")},  // a type unknown here
        {{"none"}, open},                                      // no access list at all
    };
    for (const auto& [entries, words] : cases) {
        std::vector<std::string> arguments = {"access-list"};
        arguments.insert(arguments.end(), entries.begin(), entries.end());
        std::string listed;
        for (const std::string& entry : entries)
            listed += " " + entry;
        SCOPED_TRACE(listed);
        const ProcessResult result = Helper(arguments);
        EXPECT_EQ(result.standardOutput, words);
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    }
}

// A bind with the user's password and with a wrong one (-669), the password
// from a file (of UTF-8, and of UTF-16LE as PowerShell writes it) and from a
// generic credential of the user's credential store.
TEST_F(WineLdap, BindsWithThePasswordFromAFileOrTheCredentialStore)
{
    SharedServer().Load(KAVORINE_SAMPLE_TREE);
    std::ifstream passwordFile(SharedServer().Setting("USER_PASSWORD_FILE"));
    std::string password;
    std::getline(passwordFile, password);
    const std::string target = "kavorine-test-" + std::to_string(getpid());
    const std::string wrongRead = WindowsLines("\nError! .CN=WordPro.OU=Apps.O=Acme- NWDSRead returned -669.");
    const std::string wrongWords = "bind as " + SharedServer().Setting("USER_DN") + ": Invalid Credentials";
    for (const bool right : {true, false}) {
        SCOPED_TRACE(right ? "right password" : "wrong password");
        const std::string given = right ? password : password + "x";
        std::vector<std::string> fromFile = BoundSettings(Url());
        fromFile[3] = "NWHOST_PASSWORD_FILE=" + WindowsFile("password", given + "\r\n");
        // As Windows PowerShell's Out-File writes it: UTF-16LE after its byte
        // order mark, CR LF.
        std::vector<std::string> fromPowerShellFile = BoundSettings(Url());
        fromPowerShellFile[3] = "NWHOST_PASSWORD_FILE="
                                + WindowsFile("password-utf16",
                                              Utf16LeFile(std::u16string(given.begin(), given.end()) + u"\r\n"));
        std::vector<std::string> fromStore = BoundSettings(Url());
        fromStore[3] = "NWHOST_CREDENTIAL=" + target;
        ASSERT_EQ(Helper({"credential", target, SharedServer().Setting("USER_DN"), given}).exitStatus, 0);
        if (right)
            UndoAtTheEnd({"forget", target});
        for (const auto& settings : {fromFile, fromPowerShellFile, fromStore}) {
            const std::string warning = ClientLine(Url(), kUnverifiedWarning);
            if (right)
                ExpectRun(RunWine(kBoundArguments, settings), WindowsLines(kBoundReport), 0, warning);
            else
                ExpectRun(RunWine(kBoundArguments, settings), wrongRead, 1, warning + ClientLine(Url(), wrongWords));
        }
        std::filesystem::remove(Directory() / "password");
        std::filesystem::remove(Directory() / "password-utf16");
    }
}

// Nothing listening, and a server that accepts and never answers, over
// StartTLS and ldaps: the run ends with -625 within the bounds that the
// settings give (a second to connect, two for each operation).
TEST_F(WineLdap, EveryWaitEndsWithinItsBound)
{
    const RefusingPort refusing;
    const std::string nowhere = "ldap://127.0.0.1:" + std::to_string(refusing.Port()) + "/";
    std::vector<std::string> settings = BoundSettings(nowhere);
    settings[1] = "NWHOST_TLS=off";
    settings.resize(2);
    ProcessResult result = RunWine(kBoundArguments, settings);
    EXPECT_EQ(result.standardOutput, WindowsLines(kBoundReadUnreachable));
    EXPECT_EQ(result.exitStatus, 1);

    // Wine's StartTLS gives up on its own within the bound, or, on a
    // machine too busy for it to do so first, the client's bound ends it;
    // Wine 8's ldaps handshake waits in the bind until the client's bound
    // ends it, Wine 10's ldap_connect gives up on its own.
    PrivateSlapd& server = SharedServer();
    server.Load(KAVORINE_SAMPLE_TREE);
    const struct {
        std::string url;
        std::vector<std::string> words;  // of the line, or its beginning alone where the words are Wine's
        bool whole;
    } stoppedRuns[] = {
        {Url(), {"StartTLS: ", "connection: no answer within 3 s\n"}, false},
        {TlsUrl(),
         {"bind as " + server.Setting("USER_DN") + ": no answer within 3 s\n", "TLS connection: Server Down\n"},
         true},
    };
    for (const auto& run : stoppedRuns) {
        SCOPED_TRACE(run.url);
        std::vector<std::string> stopped = BoundSettings(run.url);
        stopped.push_back("LDAPNETWORK_TIMEOUT=1");
        stopped.push_back("LDAPTIMEOUT=2");
        const PausedServer paused(server);
        result = RunWine(kBoundArguments, stopped);
        EXPECT_EQ(result.standardOutput, WindowsLines(kBoundReadUnreachable));
        EXPECT_EQ(result.exitStatus, 1) << result.standardError;
        bool said = false;
        for (const std::string& words : run.words) {
            const std::string lines = ClientLine(run.url, kUnverifiedWarning)
                                      + WindowsLines("NetWare host client: " + run.url + ": " + words);
            said = said || (run.whole ? result.standardError == lines : result.standardError.starts_with(lines));
        }
        EXPECT_TRUE(said) << result.standardError;
    }
}

// A server that closes idle connections between two names of a slow list
// (the second given once the server has closed the first's connection): the
// read that finds its connection closed makes it again, once, bound.
TEST_F(WineLdap, ServerThatClosesIdleConnections)
{
    PrivateSlapd server(Directory() / "slapd", true);
    server.Load(KAVORINE_SAMPLE_TREE);
    server.CloseIdleConnections(1);
    const std::string first = ".CN=WordPro.OU=Apps.O=Acme";
    const std::string second = ".CN=Mail.OU=Apps.O=Acme";
    const std::string url = server.Setting("LDAP_URL");
    const std::vector<std::string> settings = {
        "NWHOST_TREE=" + url, "NWHOST_TLS=unverified", "NWHOST_USER=" + server.Setting("USER_DN"),
        "NWHOST_PASSWORD_FILE=" + WindowsPath(server.Setting("USER_PASSWORD_FILE"))};
    const std::size_t logged = server.LogSize();
    const ProcessResult result = RunUnderWineFedBy(
        "{ echo '" + first + "'; " + server.IdleCloseAwaited(logged) + "; echo '" + second + "'; }", kProgram,
        {"-", "/T"}, Directory().string(), settings, kSecondsAllowed);
    ExpectRun(result, WindowsLines("\n" + first + ",Title,Word Processor\n" + second + ",Title,Mail"), 0,
              ClientLine(url, kUnverifiedWarning));
    const std::string log = server.LogSince(logged);
    EXPECT_EQ(Occurrences(log, " ACCEPT "), 2u) << log;
    EXPECT_EQ(Occurrences(log, "BIND dn=\"" + server.Setting("USER_DN") + "\" mech=SIMPLE"), 2u) << log;
}

// A container larger than the server's size limit for one search is listed
// whole, page by page, over StartTLS and bound; its subtree as well.
TEST_F(WineLdap, PagesPastTheSizeLimit)
{
    const ContainerPastTheSizeLimit& container = LargeContainer();
    for (const SizeLimit& limit : kSizeLimitsOf500) {
        SCOPED_TRACE(limit.name);
        PrivateSlapd server(Directory() / "slapd", true);
        server.Load(WriteTree(container.objects));
        server.Modify(WriteFile(limit.change));
        const std::string url = server.Setting("LDAP_URL");
        const std::vector<std::string> settings = {
            "NWHOST_TREE=" + url, "NWHOST_TLS=unverified", "NWHOST_USER=" + server.Setting("USER_DN"),
            "NWHOST_PASSWORD_FILE=" + WindowsPath(server.Setting("USER_PASSWORD_FILE"))};
        for (const ContainerPastTheSizeLimit::Listing& listing : container.listings) {
            SCOPED_TRACE(listing.pattern);
            const std::size_t logged = server.LogSize();
            ExpectRun(RunWine({listing.pattern, "/T"}, settings), WindowsLines(listing.report), 0,
                      ClientLine(url, kUnverifiedWarning));
            EXPECT_EQ(Occurrences(server.LogSince(logged), kSearchOfTheLargeContainer),
                      SearchesOfTheLargeContainer(listing, limit));
        }
    }
}

// A listing that the server ends, cuts, refers elsewhere or leaves
// unanswered after its first entry, from a stand-in that answers so (and
// does not page), plain and anonymous: the objects before are reported, then
// the listing's status and the line that says why, and no search but the
// base search of its container and, once that is answered, the listing's one
// reaches the stand-in.
TEST_F(WineLdap, ListingsThatTheServerEndsCutsRefersOrLeaves)
{
    const std::string good = SearchResultEntry("cn=Good,ou=Apps,o=Acme", {{"appCaption", {"Good"}}});
    const std::string goodReported = "\n.CN=Good.OU=Apps.O=Acme,Title,Good";
    const std::string elsewhere = "ldap://elsewhere.example/ou=Apps,o=Acme";
    const std::string searchOfApps = "search of ou=Apps,o=Acme: ";
    const struct {
        const char* what;
        std::vector<ScriptStep> script;
        std::string reported;  // before the status
        int status;
        std::vector<std::string> words;  // of the line: any one of them
        int searches = 2;                // the base search of the container, and the listing's once it is answered
    } cases[] = {
        // The page's entries never wait behind the container's answer: the
        // listing holds one entry at a time.
        {"a connection closed after the first entry",
         {AnswerAlone({SearchResultEntry("ou=Apps,o=Acme", {}), SearchResultDone(kResultSuccess)},
                      std::chrono::milliseconds(200)),
          Answer({good}), Close()},
         goodReported, -625, {searchOfApps + "Server Down"}},
        {"a listing that the server's size limit cut", {ContainerAnswer(), Answer({good, SearchResultDone(4)})},
         goodReported, -635, {searchOfApps + "Size Limit Exceeded"}},
        // Wine's WLDAP32 reads no URL from a continuation reference
        // (ldap_parse_referenceW fails); Windows' does.
        {"a continuation reference", {ContainerAnswer(), Answer({good, SearchResultReference({elsewhere})})},
         goodReported, -626,
         {searchOfApps + "the server referred the search to " + elsewhere + "; referrals are not followed",
          searchOfApps + "the server referred the search elsewhere; referrals are not followed"}},
        {"one DN listed twice", {ContainerAnswer(), Answer({good, good, SearchResultDone(kResultSuccess)})},
         goodReported, -635, {searchOfApps + "the server listed cn=Good,ou=Apps,o=Acme twice"}},
        // Each wait for the next entry within the operation's bound (2 s).
        {"a server that answers nothing", {ContainerAnswer(), Answer({}), StaySilent()},
         "", -625, {searchOfApps + "no answer in time"}},
        {"a server that falls silent after the first entry", {ContainerAnswer(), Answer({good}), StaySilent()},
         goodReported, -625, {searchOfApps + "no answer in time"}},
        // The container's base search finds none of a container's classes:
        // nothing of the listing is reported.
        {"an entry that is no container", {Answer({SearchResultDone(kResultSuccess)}), Answer({good})}, "", -601,
         {searchOfApps + "not a container"}, 1},
        {"a server that answers nothing to the container's base search", {Answer({}), StaySilent()}, "", -625,
         {searchOfApps + "no answer in time"}, 1},
    };
    for (const auto& listing : cases) {
        SCOPED_TRACE(listing.what);
        ScriptedLdapServer server(listing.script);
        const ProcessResult result = RunWine({"*.OU=Apps.O=Acme", "/T"},
                                             {"NWHOST_TREE=" + server.Url(), "NWHOST_TLS=off", "LDAPTIMEOUT=2"});
        EXPECT_EQ(result.standardOutput,
                  WindowsLines(listing.reported + "\nError! *.OU=Apps.O=Acme- ListContainer returned "
                               + std::to_string(listing.status) + "."));
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_NE(std::find_if(listing.words.begin(), listing.words.end(),
                               [&](const std::string& words) {
                                   return result.standardError == ClientLine(server.Url(), words);
                               }),
                  listing.words.end())
            << result.standardError;
        const std::vector<int> received = server.ReceivedOperations();
        EXPECT_EQ(std::count(received.begin(), received.end(), kSearchRequest), listing.searches) << received.size();
        EXPECT_EQ(std::count(received.begin(), received.end(), kSentBeforeTheAnswer), 0);
    }
}

// A paged listing whose paged results control cannot be read, or whose pages
// make no headway, over WLDAP32 as over libldap (the same table): the objects
// before, then -635 and the line that says why, and no page more asked for;
// pages without an entry up to their bound in a row are followed.
TEST_F(WineLdap, PagesThatMakeNoHeadwayEndTheListing)
{
    for (const StandInPagedListing& listing : StandInPagedListings()) {
        SCOPED_TRACE(listing.what);
        ScriptedLdapServer server(listing.script);
        const ProcessResult result = RunWine({"*.OU=Apps.O=Acme", "/T"},
                                             {"NWHOST_TREE=" + server.Url(), "NWHOST_TLS=off", "LDAPTIMEOUT=2"});
        ExpectRun(result, WindowsLines(listing.report), listing.status,
                  listing.words.empty() ? "" : ClientLine(server.Url(), listing.WordsOnWindows()));
        const std::vector<int> received = server.ReceivedOperations();
        EXPECT_EQ(static_cast<std::size_t>(std::count(received.begin(), received.end(), kSearchRequest)),
                  listing.searches);
    }
}

// The LDAP library and the certificate checks are loaded for an LDAP tree
// alone, as the modules that Wine loads for the process show.
TEST_F(WineLdap, ATreeFileRunLoadsNoLdapLibrary)
{
    const std::string tree = WindowsPath(WriteTree(R"(".CN=App1.OU=OU.O=O": {"App:Caption": "Mail"})"));
    const ProcessResult fromFile = RunWine({".App1.OU.O", "/T"}, {"NWHOST_TREE=" + tree, "WINEDEBUG=+loaddll"});
    EXPECT_EQ(fromFile.exitStatus, 0);
    EXPECT_NE(fromFile.standardError.find("CALWIN32.DLL"), std::string::npos) << fromFile.standardError;
    for (const char* library : {"wldap32.dll", "crypt32.dll"})
        EXPECT_EQ(fromFile.standardError.find(library), std::string::npos) << fromFile.standardError;
    const ProcessResult overLdap =
        RunWine({".App1.OU.O", "/T"}, {"NWHOST_TREE=" + Url(), "NWHOST_TLS=off", "WINEDEBUG=+loaddll"});
    EXPECT_NE(overLdap.standardError.find("wldap32.dll"), std::string::npos) << overLdap.standardError;
}

// The client's check of a server's certificate, by Windows' chain and SSL
// server policy, with the test's CA among the user's trusted roots.
TEST_F(WineLdap, TheCertificateCheckSaysWhichCheckFailed)
{
    const std::filesystem::path certificates = TrustedCertificates();
    const std::string ca = WindowsPath((certificates / "ca.pem").string());
    for (const auto& [certificate, why] : kCertificateVerdicts) {
        const std::string path = WindowsPath((certificates / (std::string(certificate) + ".pem")).string());
        EXPECT_EQ(Helper({"certificate", path, "localhost"}).standardOutput, why.empty() ? "accepted" : why)
            << certificate;
    }
    const std::string good = WindowsPath((certificates / "good.pem").string());
    EXPECT_EQ(Helper({"certificate", good, "other.example"}).standardOutput,
              kRefused + "it does not name the host other.example");
    // The same certificate, once its CA is no longer trusted.
    ASSERT_EQ(Helper({"distrust", ca}).exitStatus, 0);
    EXPECT_EQ(Helper({"certificate", good, "localhost"}).standardOutput,
              kRefused + "it is not signed by a CA that the Windows user trusts");
}

}  // namespace
