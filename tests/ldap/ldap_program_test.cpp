/*
 * Runs the built program against an LDAP server and supplies the fixed trees, reports and server
 * scripts that its tests compare with. A fixture run loads a tree into a slapd started at first
 * use, fills an LdapRun from that server's settings, and passes it to RunAgainstLdap, which turns
 * it into a command and a controlled environment. The slapd processes are shared by the tests, one
 * for each schema, so the tree loaded last is the one that a run reads. Terminal runs go through
 * the same RunAgainstLdap, with a second thread playing the user.
 */
#include "tests/ldap/ldap_program_test.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "nwclient/ldap/read_report.h"
#include "tests/doubles/ldap_answers.h"

extern char** environ;

// A vector built at start-up: another file's static initialiser must not read it, as the order
// between files is not fixed.
const std::vector<std::string> kBoundArguments = {".CN=WordPro.OU=Apps.O=Acme", "/T", "/W"};
const char* const kBoundReport = "\n.CN=WordPro.OU=Apps.O=Acme,Title,Word Processor,Work,F:\\APPS\\WP";
const char* const kBoundReadUnreachable = "\nError! .CN=WordPro.OU=Apps.O=Acme- NWDSRead returned -625.";

const ContainerPastTheSizeLimit& LargeContainer()
{
    // Built at the first call and kept, so every caller gets a reference to the same object, valid
    // until the process ends.
    static const ContainerPastTheSizeLimit container = [] {
        ContainerPastTheSizeLimit made;
        std::string report;
        std::string subtreeReport;
        for (int index = 0; index < 600; ++index) {
            // Room enough: "A%03d" for 0 to 599 gives four characters and the terminating null.
            char name[8];
            std::snprintf(name, sizeof name, "A%03d", index);
            // Each index adds two members, such as A007 in Apps and A007d in Deep below it. The
            // comma goes before every pair but the first, so that the text can stand between the
            // braces of a JSON object.
            made.objects += std::string(index == 0 ? "" : ",") + "\".CN=" + name
                            + ".OU=Apps.O=Acme\": {\"App:Caption\": \"" + name + "\"}, \".CN=" + name
                            + "d.OU=Deep.OU=Apps.O=Acme\": {\"App:Caption\": \"" + name + "\"}";
            report += std::string("\n.CN=") + name + ".OU=Apps.O=Acme,Title," + name;
            subtreeReport += std::string("\n.CN=") + name + ".OU=Apps.O=Acme,Title," + name;
            // The deeper object follows its partner at once, so the subtree's expected lines run
            // A000, A000d, A001, A001d, the order in which the tree holds them.
            subtreeReport += std::string("\n.CN=") + name + "d.OU=Deep.OU=Apps.O=Acme,Title," + name;
        }
        // The counts are those of the loop: one entry an index for the container alone, two for
        // the subtree. They must change with the loop's 600, since the expected number of pages is
        // worked out from them.
        made.listings = {{"*.OU=Apps.O=Acme", report, 600}, {"**.OU=Apps.O=Acme", subtreeReport, 1200}};
        return made;
    }();
    return container;
}

const SizeLimit kSizeLimitsOf500[2] = {
    {"a size limit of 500", "dn: olcDatabase={1}mdb,cn=config\nchangetype: modify\nreplace: olcLimits\n"
                            "olcLimits: * size.soft=500 size.hard=500 size.prtotal=unlimited\n"},
    {"pages of at most 500 too", "dn: olcDatabase={1}mdb,cn=config\nchangetype: modify\nreplace: olcLimits\n"
                                 "olcLimits: * size.soft=500 size.hard=500 size.pr=500 size.prtotal=unlimited\n",
     true},
};

std::size_t SearchesOfTheLargeContainer(const ContainerPastTheSizeLimit::Listing& listing, const SizeLimit& limit)
{
    const std::size_t pageSize = limit.capsPagesAt500 ? 500 : 5000;
    // Rounds up, so that a part-filled last page counts. 600 entries make 1 page of 5000 or 2 of
    // 500; 1200 entries make 1 or 3.
    const std::size_t pages = (listing.entries + pageSize - 1) / pageSize;
    // For 600 entries this gives 1 + 0 + 1 = 2 searches without the cap on pages, and 1 + 1 + 2 =
    // 4 with it. For 1200 entries they are 2 and 5.
    return 1 + (limit.capsPagesAt500 ? 1 : 0) + pages;
}
// The quote before ou=Apps keeps a search based at a container below it, such as
// ou=Deep,ou=Apps,o=Acme, from being counted.
const char* const kSearchOfTheLargeContainer = " SRCH base=\"ou=Apps,o=Acme\"";

std::vector<StandInPagedListing> StandInPagedListings()
{
    const auto entry = [](const std::string& name) {
        return SearchResultEntry("cn=" + name + ",ou=Apps,o=Acme", {{"appCaption", {name}}});
    };
    const std::string good = entry("Good");
    const std::string mail = entry("Mail");
    const std::string reported = "\n.CN=Good.OU=Apps.O=Acme,Title,Good\n.CN=Mail.OU=Apps.O=Acme,Title,Mail";
    // Goes after the entries already reported: a listing that fails midway keeps the lines it has
    // written and then adds this one.
    const std::string ended = "\nError! *.OU=Apps.O=Acme- ListContainer returned -635.";
    const std::string searchOfApps = "search of ou=Apps,o=Acme: ";
    const std::string pagedResults = "1.2.840.113556.1.4.319";
    const std::string done = SearchResultDone(kResultSuccess);
    const std::string refused = SearchResultDone(kResultAdminLimitExceeded);
    // A page of these entries whose result gives the cookie for the next.
    const auto page = [&](std::vector<std::string> entries, const std::string& cookie) {
        // The result has to be the last message of a page. The vector is the lambda's own copy, so
        // the caller's list stays as it was.
        entries.push_back(done);
        return AnswerWithControls(std::move(entries), Control(pagedResults, false, PagedResultsValue(0, cookie)));
    };
    // That many pages without an entry, each with a cookie of its own.
    const auto emptyPages = [&](std::vector<ScriptStep>& script, std::size_t count, const std::string& prefix) {
        // The index makes each cookie new (a0, a1, a2), so these pages test the bound on empty
        // pages and not the check for a repeated cookie.
        for (std::size_t index = 0; index < count; ++index)
            script.push_back(page({}, prefix + std::to_string(index)));
    };

    // Each listing's base search is answered first, before its pages.
    std::vector<ScriptStep> sparse = {ContainerAnswer()};
    // An entry between the two runs of empty pages shows that the count starts again after it. The
    // searches are the base, the bound, Good's page, the bound and Mail's page: 2 * bound + 3, or
    // 35 for a bound of 16. Mail's empty cookie ends the listing.
    emptyPages(sparse, kEmptyPagesBound, "a");
    sparse.push_back(page({good}, "b"));
    emptyPages(sparse, kEmptyPagesBound, "c");
    sparse.push_back(page({mail}, ""));
    // Every page here gives a further cookie, so only the client's own bound ends the listing. The
    // base search, the page with entries and bound + 1 empty pages make bound + 3 searches, or 19
    // for a bound of 16.
    std::vector<ScriptStep> endless = {ContainerAnswer(), page({good, mail}, "a")};
    emptyPages(endless, kEmptyPagesBound + 1, "b");
    // The fields are given by position, in the order of StandInPagedListing. The last,
    // windowsWords, is given only where WLDAP32 words the result differently.
    return {
        {"a paged results control whose value is no BER sequence, after two entries",
         {ContainerAnswer(),
          AnswerWithControls({good, mail, done}, Control(pagedResults, false, std::string("\x04\x03" "abc")))},
         reported + ended, 1, searchOfApps + "the server's paged results control cannot be read", 2},
        {"a paged results control without its value: the last page",
         {ContainerAnswer(), AnswerWithControls({good, mail, done}, Control(pagedResults, false, std::nullopt))},
         reported, 0, "", 2},
        {"a page without an entry and the cookie that it was asked for with",
         {ContainerAnswer(), page({good, mail}, "again"), page({}, "again")}, reported + ended, 1,
         searchOfApps + "the server gave a page without an entry and the cookie that it was asked for with", 3},
        {"as many pages in a row without an entry as the bound allows, twice",
         sparse, reported, 0, "", 2 * kEmptyPagesBound + 3},
        // A server that takes no page as large as the client's first: asked
        // for again in smaller pages, once, and never where it had given
        // entries of the page (they would be listed twice).
        {"the first page refused with adminLimitExceeded", {ContainerAnswer(), Answer({refused}), page({good, mail}, "")},
         reported, 0, "", 3},
        {"the first page refused twice", {ContainerAnswer(), Answer({refused}), Answer({refused})}, ended, 1,
         searchOfApps + "Administrative limit exceeded", 3, searchOfApps + "Administration Limit Exceeded"},
        {"adminLimitExceeded after the first page's entries", {ContainerAnswer(), Answer({good, mail, refused})},
         reported + ended, 1, searchOfApps + "Administrative limit exceeded", 2,
         searchOfApps + "Administration Limit Exceeded"},
        {"one page more than the bound in a row without an entry", endless, reported + ended, 1,
         searchOfApps + "the listing gives more than 16 pages in a row without an entry, more than this client "
                        "takes",
         kEmptyPagesBound + 3},
    };
}

namespace {

// Longer than any bound that a test sets, shorter than nwclient's own
// 30 seconds for an operation: a run still going then has waited past them.
constexpr int kSecondsAllowed = 25;

std::unique_ptr<PrivateSlapd>& SharedServerSlot(ServerSchema schema)
{
    // Made at the first call, whichever file that comes from. Callers get the pointer itself by
    // reference, so that SharedServer can fill it and TearDown can empty it.
    static std::unique_ptr<PrivateSlapd> servers[2];
    return servers[schema == ServerSchema::Rule ? 0 : 1];
}

// Stops the shared servers once the tests are over.
class SharedServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        // Resetting a slot that no test filled does nothing, so a test program that used one
        // schema, or neither, needs no check here.
        SharedServerSlot(ServerSchema::Rule).reset();
        SharedServerSlot(ServerSchema::EDirectory).reset();
    }
};

// Registers the environment before main runs, as GoogleTest needs it before the tests start.
// GoogleTest owns the object from then on and deletes it, so nothing here may.
[[maybe_unused]] ::testing::Environment* const kSharedServerEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedServerEnvironment);

}  // namespace

std::vector<std::string> LdapAndClientSettings()
{
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view setting(*entry);
        // An entry without "=" gives npos, and substr then takes all of it as the name.
        // "LDAPTLS_CACERT=/x" gives "LDAPTLS_CACERT".
        const std::string_view name = setting.substr(0, setting.find('='));
        // Only names with these two beginnings are listed. Other variables that a run sets, such
        // as SASL_PATH, are held back by RunAgainstLdap when it meets them in run.settings.
        if (name.starts_with("LDAP") || name.starts_with("NWHOST_"))
            names.emplace_back(name);
    }
    return names;
}

std::size_t Occurrences(const std::string& text, const std::string& word)
{
    std::size_t count = 0;
    // Moves on by the whole word, so matches do not overlap: "aa" stands twice in "aaaa". The word
    // must not be empty, or the search would stay at the same place for ever.
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++count;
    return count;
}

ProcessResult RunAgainstLdap(const LdapRun& run, const std::filesystem::path& directory)
{
    // The command starts with the launcher's words, if there are any; the program and its
    // arguments follow, so that the launcher receives them as its own last arguments.
    ProcessRun process{run.launcher};
    process.command.emplace_back(run.program.value_or(KAVORINE_PROGRAM));
    process.command.insert(process.command.end(), run.arguments.begin(), run.arguments.end());
    process.directory = directory.string();
    process.notInherited = LdapAndClientSettings();
    process.settings = {"NWHOST_TREE=" + run.url, "LDAPCONF=/dev/null", "LDAPRC=kavorine-tests-no-ldaprc"};
    if (run.caFile)
        process.settings.push_back("LDAPTLS_CACERT=" + *run.caFile);
    if (run.user)
        process.settings.push_back("NWHOST_USER=" + *run.user);
    if (run.passwordFile)
        process.settings.push_back("NWHOST_PASSWORD_FILE=" + *run.passwordFile);
    if (run.tlsOff)
        process.settings.push_back("NWHOST_TLS=off");
    if (run.shortTimeouts) {
        process.settings.push_back("LDAPNETWORK_TIMEOUT=1");
        process.settings.push_back("LDAPTIMEOUT=2");
    }
    for (const std::string& setting : run.settings) {
        // Goes last so that a run's own setting wins over those above: with shortTimeouts,
        // "LDAPTIMEOUT=9" removes "LDAPTIMEOUT=2" and takes its place. The "=" in the comparison
        // keeps a longer name with the same beginning from being removed. Of two settings with one
        // name, the later stays.
        const std::string name = setting.substr(0, setting.find('='));
        std::erase_if(process.settings, [&](const std::string& other) { return other.starts_with(name + "="); });
        process.settings.push_back(setting);
        process.notInherited.push_back(name);
    }
    process.secondsAllowed = kSecondsAllowed;
    process.standardInput = run.standardInput;
    process.addressSpaceLimit = run.addressSpaceLimit;
    process.whenOutputHolds = run.whenOutputHolds;
    process.terminal = run.terminal;
    return RunProcess(process);
}

std::string UserPassword(const PrivateSlapd& server)
{
    std::ifstream file(server.Setting("USER_PASSWORD_FILE"));
    std::string line;
    // getline drops the line's end, which is no part of the password. A file that cannot be read
    // gives an empty string.
    std::getline(file, line);
    return line;
}

TerminalRun RunAtTerminal(LdapRun run, const std::string& prompt, const TerminalAnswer& answer,
                          const std::filesystem::path& directory)
{
    PseudoTerminal terminal;
    // Taken before the program starts, to be compared with the settings after it has ended.
    const termios before = terminal.Settings();
    run.terminal = terminal.ChildSide();
    TerminalRun asked;
    std::atomic<bool> ended = false;
    // A second thread is needed because RunAgainstLdap returns only once the program has ended,
    // and the program may be waiting for the answer. Until the join, this thread alone touches
    // asked.shown and asked.echoedWhileAsked, and the main thread alone writes asked.result; only
    // the atomic flag is shared.
    std::thread typist([&] {
        // Until the prompt stands there, or the program has ended without it.
        while (!ended && asked.shown.find(prompt) == std::string::npos)
            asked.shown += terminal.ReadUntil(prompt, std::chrono::milliseconds(50));
        // No answer is given to a program that is gone. echoedWhileAsked then keeps its initial
        // true.
        if (ended)
            return;
        // Read before the answer, since the program may put the echo back as soon as it has its
        // input.
        asked.echoedWhileAsked = (terminal.Settings().c_lflag & ECHO) != 0;
        asked.shown += answer(terminal);
    });
    asked.result = RunAgainstLdap(run, directory);
    // Must come before the join: without it, a program that ends without its prompt would leave
    // the thread looking for the prompt for ever.
    ended = true;
    typist.join();
    // What the program wrote after the prompt, which has all come by now.
    asked.shown += terminal.ReadWaiting();
    asked.settingsKept = SameSettings(terminal.Settings(), before);
    return asked;
}

PrivateSlapd& SharedServer(ServerSchema schema)
{
    std::unique_ptr<PrivateSlapd>& server = SharedServerSlot(schema);
    // The slot is filled only once the server has been made. If its constructor throws, the slot
    // stays empty and the next call tries again.
    if (!server) {
        const bool edirectory = schema == ServerSchema::EDirectory;
        // The process number keeps test programs that run at the same time apart, and the prefix
        // keeps this process's two servers apart.
        const std::filesystem::path directory = std::filesystem::path(::testing::TempDir())
                                                / ((edirectory ? "kavorine-edir-" : "kavorine-slapd-")
                                                   + std::to_string(getpid()));
        server = std::make_unique<PrivateSlapd>(directory, true, std::nullopt, edirectory);
    }
    return *server;
}

std::string ApplicationClass(ServerSchema schema)
{
    return schema == ServerSchema::Rule ? "appApplication" : "kavApplication";
}

void PrintTo(ServerSchema schema, std::ostream* out)
{
    *out << (schema == ServerSchema::Rule ? "the rule's names" : "eDirectory-like names");
}

std::string SchemaName(const ::testing::TestParamInfo<ServerSchema>& schema)
{
    // GoogleTest takes only letters, digits and underscores in the name of an instance, so the
    // words that PrintTo writes would not do here.
    return schema.param == ServerSchema::Rule ? "RuleNames" : "EDirectoryNames";
}

std::string ClientErrorLine(const std::string& url, const std::string& words)
{
    return "NetWare host client: " + url + ": " + words + "\n";
}

void ExpectFailedRun(const ProcessResult& result, const std::string& output, const std::string& url)
{
    EXPECT_EQ(result.standardOutput, output);
    EXPECT_EQ(result.exitStatus, 1);
    const std::string prefix = "NetWare host client: " + url + ": ";
    // Something must follow the prefix, and the first newline must be the last character. That
    // refuses a second line as well as a line without its end.
    EXPECT_TRUE(result.standardError.starts_with(prefix) && result.standardError.size() > prefix.size()
                && result.standardError.find('\n') == result.standardError.size() - 1)
        << "standard error: " << result.standardError;
}

ProcessResult LdapProgramTest::RunWithInput(const std::vector<std::string>& arguments, const std::string& tree,
                                            const std::optional<std::string>& input)
{
    // Replaces what an earlier test left in the shared server, so it has to come before the run.
    Server().Load(tree);
    LdapRun run = BoundRun(arguments);
    run.standardInput = input;
    return RunAgainstLdap(run, Directory());
}

std::string LdapProgramTest::NoSuchObjectError(const std::string& dn) const
{
    return ClientError("search of " + dn + ": No such object");
}

std::string LdapProgramTest::ClientError(const std::string& words) const
{
    return ClientErrorLine(Server().Setting("LDAP_URL"), words);
}

LdapRun LdapProgramTest::BoundRun(const std::vector<std::string>& arguments) const
{
    const PrivateSlapd& server = Server();
    // Filled by position: arguments, url, caFile, user, passwordFile. The last three have one
    // type, so a change to the order of LdapRun's fields would still compile and mix them up. The
    // fields after them keep their defaults.
    return {arguments, server.Setting("LDAP_URL"), server.Setting("CA_FILE"), server.Setting("USER_DN"),
            server.Setting("USER_PASSWORD_FILE")};
}

void LdapProgramTest::LoadTree(const std::string& objects)
{
    Server().Load(WriteTree(objects));
}

std::string LdapProgramTest::WriteFileWithMode(const std::string& name, const std::string& text, mode_t mode)
{
    const std::string path = (Directory() / name).string();
    // O_EXCL makes a name that is already there an error, so a test cannot take over an older file
    // with other permissions.
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (file < 0)
        throw std::runtime_error("cannot make " + path);
    // A short write counts as a failure too. The descriptor stays open for writing whatever the
    // mode, so a file that nobody may write, such as 0400, can still be filled.
    const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // open applies the umask: the mode is set as asked.
    const bool modeSet = fchmod(file, mode) == 0;
    // Closed before the check, so that the throw below does not leave the descriptor open.
    close(file);
    if (!written || !modeSet)
        throw std::runtime_error("cannot write " + path);
    return path;
}
