// The program for this machine run against a private slapd: nwclient's
// LDAP source, with libldap kept from the machine's own LDAP settings.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ldap/servers/private_slapd.h"
#include "tests/ldap/servers/scripted_ldap_server.h"
#include "tests/support/program_test.h"
#include "tests/support/pseudo_terminal.h"

// The word processor of the sample tree with its Title and the Working
// Directory that only a bound user may read, and the report of a bound read.
extern const std::vector<std::string> kBoundArguments;
extern const char* const kBoundReport;
// The program's message when that read ends with -625.
extern const char* const kBoundReadUnreachable;

// A container of 600 Application objects, more than slapd's default size
// limit of 500 for one search, with one more object a level below it for
// each (OU=Deep): the tree, and the listings of the container and of its
// subtree with /T, each with its report and the searches of its pages.
struct ContainerPastTheSizeLimit {
    struct Listing {
        std::string pattern;
        std::string report;
        std::size_t entries = 0;  // that it lists
    };
    std::string objects;  // the tree's JSON members
    std::vector<Listing> listings;
};
const ContainerPastTheSizeLimit& LargeContainer();
// A size limit of 500 for one search that slapd is given (an LDIF change),
// its paged searches without a total limit: the limit alone, and the limit
// with pages of at most 500 (size.pr), where a larger page is refused with
// adminLimitExceeded.
struct SizeLimit {
    const char* name;
    const char* change;
    bool capsPagesAt500 = false;
};
extern const SizeLimit kSizeLimitsOf500[2];
// The searches of the large container that its listing makes under the
// limit: the base search of the container, and its pages of 5,000 entries;
// where the server caps pages at 500, the first page, which it refuses, and
// then pages of 500.
std::size_t SearchesOfTheLargeContainer(const ContainerPastTheSizeLimit::Listing& listing, const SizeLimit& limit);
// What the server's log holds for each search of the container: one a page,
// and the base search of the container that comes with the first.
extern const char* const kSearchOfTheLargeContainer;

// Paged listings of `*.OU=Apps.O=Acme /T` from the stand-in server (plain,
// anonymous), the same over libldap and WLDAP32: a paged results control
// that cannot be read, pages that make no headway, and empty pages up to
// their bound (kEmptyPagesBound in a row), which a sparse filter may bring.
struct StandInPagedListing {
    const char* what;
    std::vector<ScriptStep> script;  // the container's answer, then an Answer for each page
    std::string report;              // standard output
    int status;                      // the run's
    std::string words;               // of the client's one line; none when empty
    std::size_t searches;            // that reach the stand-in: the base search and one a page
    std::string windowsWords = {};   // where WLDAP32's words for a result code differ
    const std::string& WordsOnWindows() const { return windowsWords.empty() ? words : windowsWords; }
};
std::vector<StandInPagedListing> StandInPagedListings();

// How one run reaches its server.
struct LdapRun {
    std::vector<std::string> arguments;
    std::string url;                          // NWHOST_TREE
    std::optional<std::string> caFile = {};   // LDAPTLS_CACERT
    std::optional<std::string> user = {};     // NWHOST_USER
    std::optional<std::string> passwordFile = {};  // NWHOST_PASSWORD_FILE
    bool tlsOff = false;                      // NWHOST_TLS=off
    bool shortTimeouts = false;               // LDAPNETWORK_TIMEOUT=1, LDAPTIMEOUT=2
    std::vector<std::string> settings = {};   // NAME=value, each in place of any other NAME
    std::vector<std::string> launcher = {};   // a command that runs the program, its path and arguments after it
    std::optional<std::string> program = {};  // the program's file; the build's when none
    std::optional<std::string> standardInput = {};  // /dev/null when none
    std::optional<rlim_t> addressSpaceLimit = {};    // bytes
    std::optional<OutputAwaited> whenOutputHolds = {};  // done while the program runs
    std::optional<int> terminal = {};                 // its controlling terminal; none when none
};

// A run at a pseudo-terminal of its own (LdapRun::terminal): what it wrote
// there, and the terminal's echo and settings.
struct TerminalRun {
    ProcessResult result;
    std::string shown;           // all that the program wrote to the terminal
    bool echoedWhileAsked = true;  // as the terminal was set once the prompt stood there
    bool settingsKept = false;   // as they were before, once the program has ended
};

// What is done at the terminal once the prompt stands there: keys typed, or
// a signal sent. It gives back what it read from the terminal meanwhile.
using TerminalAnswer = std::function<std::string(PseudoTerminal&)>;

// `run` at a pseudo-terminal; once `prompt` stands there, `answer` is done,
// and what the program writes after is collected too.
TerminalRun RunAtTerminal(LdapRun run, const std::string& prompt, const TerminalAnswer& answer,
                          const std::filesystem::path& directory);

// The password of the server's user: the first line of its password file.
std::string UserPassword(const PrivateSlapd& server);

// This process's settings that would reach libldap or nwclient: their names.
std::vector<std::string> LdapAndClientSettings();

// How often `word` stands in `text`.
std::size_t Occurrences(const std::string& text, const std::string& word);

// The program run in `directory` with the settings of `run` and no other
// LDAP or NWHOST setting: LDAPCONF an empty file, LDAPRC a file that is not
// there.
ProcessResult RunAgainstLdap(const LdapRun& run, const std::filesystem::path& directory);

// The schemas of the tests' private slapd: the one whose LDAP names are
// those that eDirectory's rule gives the NDS names, and an eDirectory-like
// one that maps them to names of its own, with a decoy under a rule's name
// (tests/ldap/slapd/edirectory-schema.ldif).
enum class ServerSchema { Rule, EDirectory };

// The server of that schema that the tests of this program share, with TLS,
// started at its first use and stopped when the tests end.
PrivateSlapd& SharedServer(ServerSchema schema = ServerSchema::Rule);

// The schema as a test's parameter shows it.
void PrintTo(ServerSchema schema, std::ostream* out);

// The server's LDAP name of the Application objects' class.
std::string ApplicationClass(ServerSchema schema);

// The name of a test's instance against a server of that schema.
std::string SchemaName(const ::testing::TestParamInfo<ServerSchema>& schema);

// The one line that nwclient writes on standard error when a read
// fails: "NetWare host client: URL: " and libldap's words.
std::string ClientErrorLine(const std::string& url, const std::string& words);

// Exactly this standard output and exit status, and one line on standard
// error for this URL, whatever libldap's words in it.
void ExpectFailedRun(const ProcessResult& result, const std::string& output, const std::string& url);

// A program test whose Run loads the tree file into the shared server and
// reads it as a user would: over ldap:// with StartTLS and the test CA, bound
// as the server's user.
class LdapProgramTest : public ProgramTest {
protected:
    ProcessResult RunWithInput(const std::vector<std::string>& arguments, const std::string& tree,
                               const std::optional<std::string>& input) override;
    std::string NoSuchObjectError(const std::string& dn) const override;
    std::string ClientError(const std::string& words) const override;

    // That run against the shared server, its tree loaded already.
    LdapRun BoundRun(const std::vector<std::string>& arguments) const;

    // The shared server of the test's schema.
    PrivateSlapd& Server() const { return SharedServer(schema_); }

    // Loads a tree of these objects (JSON members) into the shared server.
    void LoadTree(const std::string& objects);

    // A file of the test's own that holds `text`, made with these
    // permissions (0600: only its owner reads it).
    std::string WriteFileWithMode(const std::string& name, const std::string& text, mode_t mode);

    ServerSchema schema_ = ServerSchema::Rule;
};

// The tests of a fixture run against the shared servers of both schemas,
// the schema their parameter:
//   INSTANTIATE_TEST_SUITE_P(BothServers, Suite, kBothSchemas, SchemaName);
template <class Fixture>
class AgainstBothServers : public Fixture, public ::testing::WithParamInterface<ServerSchema> {
protected:
    AgainstBothServers() { this->schema_ = this->GetParam(); }
};

inline const auto kBothSchemas = ::testing::Values(ServerSchema::Rule, ServerSchema::EDirectory);
