// The listing of a container over LDAP, by nwclient's operations in this
// process with the LDAP module that the program loads: against the private
// slapd, the names and values of the tree file that it was loaded from, with
// one one-level search for the listing and none for the reads that follow;
// against the stand-in server, the checks of the read applied to answers
// that no sound server gives.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "nwclient/client_status.h"
#include "nwclient/ldap/ldap_object_source.h"
#include "nwclient/ldap/read_report.h"
#include "nwclient/nwclient.h"
#include "nwclient/state/client_state.h"
#include "nwclient/tree/tree_file.h"
#include "tests/doubles/ldap_answers.h"
#include "tests/ldap/ldap_program_test.h"
#include "tests/ldap/servers/scripted_ldap_server.h"

namespace {

const char* const kAllAttributes[] = {
    "App:Administrator Notes", "App:Caption", "App:Description", "App:GUID", "App:Icon Order",
    "App:Path", "App:Parameters", "App:Version String", "App:Working Directory"};

// The program's LDAP module, loaded once, as the program loads it.
const LdapModule& Module()
{
    static const LdapModule* const module = [] {
        void* library = dlopen(KAVORINE_LDAP_MODULE, RTLD_NOW | RTLD_LOCAL);
        void* record = library != nullptr ? dlsym(library, kLdapModuleSymbol) : nullptr;
        if (record == nullptr)
            throw std::runtime_error(std::string("cannot load the LDAP module: ") + dlerror());
        return static_cast<const LdapModule*>(record);
    }();
    return *module;
}

// This process's settings as a run of the program against a server has
// them: libldap kept from the machine's own LDAP settings, its waits short
// (a search that no answer follows fails soon), the client's settings those
// given. libldap takes its own at its first use in the process.
void UseSettings(const std::vector<std::pair<const char*, std::string>>& settings)
{
    for (const std::string& name : LdapAndClientSettings())
        unsetenv(name.c_str());
    setenv("LDAPCONF", "/dev/null", 1);
    setenv("LDAPRC", "kavorine-tests-no-ldaprc", 1);
    setenv("LDAPTLS_CACERT", SharedServer().Setting("CA_FILE").c_str(), 1);
    setenv("LDAPNETWORK_TIMEOUT", "5", 1);
    setenv("LDAPTIMEOUT", "5", 1);
    for (const auto& [name, value] : settings)
        setenv(name, value.c_str(), 1);
}

class LdapListing : public LdapProgramTest {
protected:
    void TearDown() override
    {
        ResetClientState(nullptr, {});
        UseSettings({});
        LdapProgramTest::TearDown();
    }

    // The client started on the LDAP server, read as the server's user over
    // StartTLS, the URL's base DN `baseDn`.
    void StartOnServer(const std::string& baseDn = "")
    {
        const PrivateSlapd& server = Server();
        UseSettings({{"NWHOST_USER", server.Setting("USER_DN")},
                     {"NWHOST_PASSWORD_FILE", server.Setting("USER_PASSWORD_FILE")},
                     {"LDAPTLS_CACERT", server.Setting("CA_FILE")}});
        url_ = server.Setting("LDAP_URL") + baseDn;
        Start(MakeLdapSource(Module(), url_.c_str()));
    }

    // The client started on the stand-in server, anonymous and without TLS.
    // With these settings besides.
    void StartOnStandIn(const ScriptedLdapServer& server,
                        std::vector<std::pair<const char*, std::string>> settings = {})
    {
        settings.emplace_back("NWHOST_TLS", "off");
        UseSettings(settings);
        url_ = server.Url();
        Start(MakeLdapSource(Module(), url_.c_str()));
    }

    void StartOnTreeFile(const std::string& path)
    {
        Tree tree;
        std::string problem;
        ASSERT_TRUE(ReadTreeFile(path.c_str(), tree, problem)) << problem;
        Start(MakeTreeSource(std::move(tree)));
    }

    // Each call of the container's listing: every name with each value that
    // a read of it then gives, a name that did not fit, one that cannot be
    // read, the status that ended the listing; "(empty)" for an empty one.
    std::string Listing(const char* container)
    {
        std::string listing;
        std::int32_t handle = kNoMoreIterations;
        do {
            char name[kObjectNameSize];
            const NWStatus status = KAVORINE_ListContainer(context_, container, request_, &handle, name);
            if (status != kClientSuccess && status != kListedNameTooLong && status != kListedNameUnreadable)
                return listing + "listing " + std::to_string(status) + "\n";
            // The call after the last object gives no name, and ends the
            // listing: at once for an empty container.
            if (status == kClientSuccess && *name == '\0') {
                EXPECT_EQ(handle, kNoMoreIterations);
                return listing.empty() ? "(empty)\n" : listing;
            }
            listing += status == kListedNameTooLong      ? "(too long)\n"
                       : status == kListedNameUnreadable ? "(no name)\n"
                                                        : Values(name);
        } while (handle != kNoMoreIterations);
        return listing;
    }

    const std::string& Url() const { return url_; }
    NWContextHandle Context() const { return context_; }
    NWBuffer Request() const { return request_; }

    // The name, then a line for each value that a read of the name gives.
    std::string Values(const std::string& name)
    {
        std::string values = name + "\n";
        std::int32_t iteration = kNoMoreIterations;
        const NWStatus read =
            NWDSRead(context_, name.c_str(), kNamesAndValues, kRequestedOnly, request_, &iteration, result_);
        if (read != kClientSuccess)
            return values + "  read " + std::to_string(read) + "\n";
        std::uint32_t count = 0;
        EXPECT_EQ(NWDSGetAttrCount(context_, result_, &count), 0);
        for (std::uint32_t taken = 0; taken < count; ++taken) {
            char attribute[kAttributeNameSize] = {};
            std::uint32_t valueCount = 0;
            std::uint32_t syntax = 0;
            EXPECT_EQ(NWDSGetAttrName(context_, result_, attribute, &valueCount, &syntax), 0);
            for (std::uint32_t value = 0; value < valueCount; ++value)
                values += "  " + std::string(attribute) + ": " + ValueText(name, syntax) + "\n";
        }
        EXPECT_EQ(iteration, kNoMoreIterations);
        return values;
    }

private:
    void Start(std::unique_ptr<ObjectSource> source)
    {
        ASSERT_NE(source, nullptr);
        ResetClientState(std::move(source), {});
        ClientState& state = CurrentState();
        state.clientStarted = true;
        state.unicodeTablesLoaded = true;
        ASSERT_EQ(NWDSCreateContextHandle(&context_), 0);
        ASSERT_EQ(NWDSAllocBuf(kReadBufferSize, &request_), 0);
        ASSERT_EQ(NWDSAllocBuf(kReadBufferSize, &result_), 0);
        ASSERT_EQ(NWDSInitBuf(context_, kReadOperation, request_), 0);
        for (const char* attribute : kAllAttributes)
            ASSERT_EQ(NWDSPutAttrName(context_, request_, attribute), 0);
    }

    std::string ValueText(const std::string& name, std::uint32_t syntax)
    {
        std::uint32_t size = 0;
        EXPECT_EQ(NWDSComputeAttrValSize(context_, result_, syntax, &size), 0);
        std::vector<unsigned char> block(size + sizeof(CountedStringRecord));
        if (const NWStatus fetched = NWDSGetAttrVal(context_, result_, syntax, block.data()))
            return "fetch " + std::to_string(fetched);
        switch (syntax) {
        case 3:
            return reinterpret_cast<const char*>(block.data());
        case 8: {
            std::int32_t number = 0;
            std::memcpy(&number, block.data(), sizeof number);
            return std::to_string(number);
        }
        case 9: {
            CountedStringRecord record;
            std::memcpy(&record, block.data(), sizeof record);
            return std::string(reinterpret_cast<const char*>(record.data), record.length);
        }
        default:
            return ::testing::PrintToString(Notes(name));
        }
    }

    std::string Notes(const std::string& name)
    {
        NWStreamHandle handle = 0;
        if (const NWStatus opened = NWDSOpenStream(context_, name.c_str(), kAllAttributes[0], kStreamReadMode, &handle))
            return "open " + std::to_string(opened);
        std::string notes;
        char chunk[4096];
        for (ssize_t got; (got = read(static_cast<int>(handle), chunk, sizeof chunk)) > 0;)
            notes.append(chunk, static_cast<std::size_t>(got));
        close(static_cast<int>(handle));
        return notes;
    }

    std::string url_;
    NWContextHandle context_ = 0;
    NWBuffer request_ = 0;
    NWBuffer result_ = 0;
};

// Against both servers, the rule's names and the eDirectory-like ones.
using LdapListingOfBoth = AgainstBothServers<LdapListing>;

TEST_P(LdapListingOfBoth, TheNamesAndValuesOfTheTreeFileWithOneSearchForEachListing)
{
    const std::string tree = WriteTree(R"(
        ".CN=WordPro.OU=Apps.O=Acme": {"App:Caption": "Word Processor",
            "App:Description": ["Writes letters.", "Second description."], "App:GUID": "{2A5F8C31}",
            "App:Icon Order": 3, "App:Path": "F:\\APPS\\WP.EXE", "App:Parameters": ["/r", "/safe"],
            "App:Version String": "5.1", "App:Working Directory": "F:\\APPS",
            "App:Administrator Notes": "Line 1.\r\nLine 2.\r\n"},
        "cn=mail.ou=Apps.o=Acme": {"App:Caption": "Mail", "App:Icon Order": -1},
        "Zip.Apps.Acme": {"App:Path": "F:\\ZIP.EXE"},
        ".CN=Smith\\, John.OU=Apps.O=Acme": {"App:Caption": "Escaped"},
        ".CN=Nothing.OU=Apps.O=Acme": {},
        ".CN=Deep.OU=Inner.OU=Sub.O=Acme": {"App:Caption": "Deep"})");
    // In the order of the tree file, which is the order in which the server
    // was given them.
    const std::string apps = R"(.CN=WordPro.OU=Apps.O=Acme
  App:Administrator Notes: "Line 1.\r\nLine 2.\r\n"
  App:Caption: Word Processor
  App:Description: Writes letters.
  App:Description: Second description.
  App:GUID: {2A5F8C31}
  App:Icon Order: 3
  App:Path: F:\APPS\WP.EXE
  App:Parameters: /r
  App:Parameters: /safe
  App:Version String: 5.1
  App:Working Directory: F:\APPS
.CN=mail.OU=Apps.O=Acme
  App:Caption: Mail
  App:Icon Order: -1
.CN=Zip.OU=Apps.O=Acme
  App:Path: F:\ZIP.EXE
.CN=Smith\, John.OU=Apps.O=Acme
  App:Caption: Escaped
.CN=Nothing.OU=Apps.O=Acme
  read -603
)";
    struct Case {
        const char* baseDn;      // of the URL
        const char* container;   // over LDAP
        const char* inTreeFile;  // the same container in the tree file
        std::string listing;
        std::string searchBase;  // of the search that slapd logs; none when empty
        int scope = 1;           // of that search: 1 one level, 2 the subtree
        std::string words = {};  // of the client's line for a failed listing, when not "No such object"
    };
    const std::string deep = ".CN=Deep.OU=Inner.OU=Sub.O=Acme\n  App:Caption: Deep\n";
    const Case cases[] = {
        {"", ".OU=Apps.O=Acme", ".OU=Apps.O=Acme", apps, "ou=Apps,o=Acme"},
        {"", "Apps.Acme", "Apps.Acme", apps, "ou=Apps,o=Acme"},
        {"o=Acme", "Apps", ".Apps.Acme", apps, "ou=Apps,o=Acme"},
        {"", ".OU=Inner.Sub.Acme", ".OU=Inner.Sub.Acme", ".CN=Deep.OU=Inner.OU=Sub.O=Acme\n  App:Caption: Deep\n",
         "ou=Inner,ou=Sub,o=Acme"},
        {"", ".Sub.Acme", ".Sub.Acme", "(empty)\n", "ou=Sub,o=Acme"},
        {"", ".OU=Nowhere.O=Acme", ".OU=Nowhere.O=Acme", "listing -601\n", "ou=Nowhere,o=Acme"},
        {"", "*.O=Acme", "*.O=Acme", apps + deep, "o=Acme", 2},
        {"o=Acme", "*.Sub", "*.Sub.Acme", deep, "ou=Sub,o=Acme", 2},
        {"", "*.OU=Apps.O=Acme", "*.OU=Apps.O=Acme", apps, "ou=Apps,o=Acme", 2},
        {"", "*.OU=Nowhere.O=Acme", "*.OU=Nowhere.O=Acme", "listing -601\n", "ou=Nowhere,o=Acme", 2},
        // An Application object holds no objects to list, as in the tree
        // file, where it is no container.
        {"", ".CN=WordPro.OU=Apps.O=Acme", ".CN=WordPro.OU=Apps.O=Acme", "listing -601\n",
         "cn=WordPro,ou=Apps,o=Acme", 1, "search of cn=WordPro,ou=Apps,o=Acme: not a container"},
        {"", "*.CN=WordPro.OU=Apps.O=Acme", "*.CN=WordPro.OU=Apps.O=Acme", "listing -601\n",
         "cn=WordPro,ou=Apps,o=Acme", 2, "search of cn=WordPro,ou=Apps,o=Acme: not a container"},
        // An empty name names no container: no search.
        {"o=Acme", "", "", "listing -601\n", "", 1, "the empty name is not a name that can be read"},
        {"o=Acme", "*.", "*.", "listing -601\n", "", 2, "the empty name is not a name that can be read"},
    };
    Server().Load(tree);
    for (const Case& listing : cases) {
        SCOPED_TRACE(listing.container);
        StartOnTreeFile(tree);
        EXPECT_EQ(Listing(listing.inTreeFile), listing.listing);

        const std::size_t logSize = Server().LogSize();
        StartOnServer(listing.baseDn);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Listing(listing.container), listing.listing);
        const std::string standardError = testing::internal::GetCapturedStderr();
        ResetClientState(nullptr, {});  // the unbind
        const std::string log = Server().LogSince(logSize);
        // The base search of its container, and the listing's search once
        // that has found a container; and, made on connecting, the search of
        // the root DSE and, of eDirectory's, that of the subschema entry that
        // it names.
        const std::size_t checks = listing.searchBase.empty() ? 0 : 1;
        const std::size_t searches = listing.listing.starts_with("listing") ? 0 : checks;
        const std::size_t schemaSearches = schema_ == ServerSchema::EDirectory ? checks : 0;
        EXPECT_EQ(Occurrences(log, " SRCH base="), 2 * checks + searches + schemaSearches) << log;
        EXPECT_EQ(Occurrences(log, " SRCH base=\"\" scope=0 "), checks) << log;
        EXPECT_EQ(Occurrences(log, " SRCH base=\"cn=Subschema\" scope=0 "), schemaSearches) << log;
        EXPECT_EQ(Occurrences(log, " SRCH base=\"" + listing.searchBase + "\" scope=" + std::to_string(listing.scope)
                                       + " deref=0 filter=\"(objectClass=" + ApplicationClass(schema_) + ")\""),
                  searches)
            << log;
        EXPECT_EQ(Occurrences(log, " SRCH base=\"" + listing.searchBase + "\" scope=0 deref=0 filter=\"(|"),
                  checks)
            << log;
        const std::string words =
            !listing.words.empty() ? listing.words : "search of " + listing.searchBase + ": No such object";
        EXPECT_EQ(standardError, listing.listing.starts_with("listing") ? ClientErrorLine(Url(), words) : "");
    }
}

INSTANTIATE_TEST_SUITE_P(BothServers, LdapListingOfBoth, kBothSchemas, SchemaName);

struct StandInCase {
    const char* what;
    std::vector<std::string> answer;  // to the one-level search
    std::string listing;
    std::string words = {};  // of the client's line; none when empty
    const char* container = ".OU=Apps.O=Acme";  // "*." and a name: its subtree
    ScriptStep base = ContainerAnswer();        // to the base search of the container, sent first
    bool pageAskedFor = true;                   // once that base search is answered
};

class LdapListingStandIn : public LdapListing {
protected:
    // The listing of the case's container from a stand-in that answers so
    // (and does not page), and no message but the base search of the
    // container, the one search of the listing (none where the base search
    // found no container) and the unbind reaching it.
    void ExpectListings(std::span<const StandInCase> cases)
    {
        for (const StandInCase& listing : cases) {
            SCOPED_TRACE(listing.what);
            ScriptedLdapServer server({listing.base, Answer(listing.answer)});
            StartOnStandIn(server);
            testing::internal::CaptureStderr();
            EXPECT_EQ(Listing(listing.container), listing.listing);
            const std::string standardError = testing::internal::GetCapturedStderr();
            EXPECT_EQ(standardError, listing.words.empty() ? "" : ClientErrorLine(server.Url(), listing.words));
            ResetClientState(nullptr, {});
            const std::vector<int> pageAskedFor = {kSearchRequest, kSearchRequest, kUnbindRequest};
            const std::vector<int> noPage = {kSearchRequest, kUnbindRequest};
            EXPECT_EQ(server.ReceivedOperations(), listing.pageAskedFor ? pageAskedFor : noPage);
        }
    }
};

const std::string kSearchOfApps = "search of ou=Apps,o=Acme: ";
const std::string kDone = SearchResultDone(kResultSuccess);

std::string Entry(const std::string& dn, const std::string& caption)
{
    return SearchResultEntry(dn, {{"appCaption", {caption}}});
}

TEST_F(LdapListingStandIn, OnlyEntriesDirectlyInTheContainer)
{
    const std::string good = Entry("cn=Good,ou=Apps,o=Acme", "Good");
    const StandInCase cases[] = {
        {"entries directly in it, in the server's order",
         {Entry("CN=zip, OU=APPS,o=acme", "Zip"), good, Entry("cn=Word\\2cPro,ou=Apps,o=Acme", "Word"), kDone},
         ".CN=zip.OU=APPS.O=acme\n  App:Caption: Zip\n.CN=Good.OU=Apps.O=Acme\n  App:Caption: Good\n"
         ".CN=Word\\,Pro.OU=Apps.O=Acme\n  App:Caption: Word\n"},
        {"an entry further down", {good, Entry("cn=Deep,ou=Inner,ou=Apps,o=Acme", "Deep"), kDone},
         ".CN=Good.OU=Apps.O=Acme\n  App:Caption: Good\nlisting -635\n",
         kSearchOfApps + "the server answered with the entry of cn=Deep,ou=Inner,ou=Apps,o=Acme"},
        {"the container's own entry", {Entry("ou=Apps,o=Acme", "Apps"), kDone}, "listing -635\n",
         kSearchOfApps + "the server answered with the entry of ou=Apps,o=Acme"},
        {"an entry of another container", {Entry("cn=Mail,ou=Other,o=Acme", "Mail"), kDone}, "listing -635\n",
         kSearchOfApps + "the server answered with the entry of cn=Mail,ou=Other,o=Acme"},
        {"a name that is no DN", {Entry("Good", "Good"), kDone}, "listing -635\n",
         kSearchOfApps + "the server answered with the entry of Good"},
        {"an entry that no NDS name reads back to",
         {Entry("cn=Two+uid=2,ou=Apps,o=Acme", "Two"), good, kDone},
         "(no name)\n.CN=Good.OU=Apps.O=Acme\n  App:Caption: Good\n",
         kSearchOfApps + "the entry cn=Two+uid=2,ou=Apps,o=Acme has no NDS name that could be read"},
        // A name with a control character would reach standard output as
        // it stands: a forged record, a command to the terminal.
        {"a name with a line feed",
         {good, Entry("cn=Evil\\0AError! x- NWDSRead returned 0.,ou=Apps,o=Acme", "Evil"), kDone},
         ".CN=Good.OU=Apps.O=Acme\n  App:Caption: Good\n(no name)\n",
         kSearchOfApps + "the entry cn=Evil\\0AError! x- NWDSRead returned 0.,ou=Apps,o=Acme has no NDS name that "
                         "could be read"},
        {"a name with an escape, as it stands", {Entry("cn=Evil\x1b[31mRed,ou=Apps,o=Acme", "Evil"), kDone},
         "(no name)\n", kSearchOfApps + "the entry cn=Evil\\1B[31mRed,ou=Apps,o=Acme has no NDS name that could be read"},
        {"a name with DEL", {Entry("cn=Evil\\7F,ou=Apps,o=Acme", "Evil"), kDone}, "(no name)\n",
         kSearchOfApps + "the entry cn=Evil\\7F,ou=Apps,o=Acme has no NDS name that could be read"},
        {"a name with a C1 control character", {Entry("cn=Evil\xc2\x9b" "31mRed,ou=Apps,o=Acme", "Evil"), kDone},
         "(no name)\n",
         kSearchOfApps + "the entry cn=Evil\\C2\\9B31mRed,ou=Apps,o=Acme has no NDS name that could be read"},
        {"a value that is not of its syntax",
         {SearchResultEntry("cn=Good,ou=Apps,o=Acme", {{"appIconOrder", {"twelve"}}}), kDone},
         ".CN=Good.OU=Apps.O=Acme\n  App:Icon Order: fetch -613\n"},
        {"icon orders beyond 32 bits or with more after the number",
         {SearchResultEntry("cn=Big,ou=Apps,o=Acme", {{"appIconOrder", {"4294967299"}}}),
          SearchResultEntry("cn=Tail,ou=Apps,o=Acme", {{"appIconOrder", {"3 "}}}), kDone},
         ".CN=Big.OU=Apps.O=Acme\n  App:Icon Order: fetch -613\n"
         ".CN=Tail.OU=Apps.O=Acme\n  App:Icon Order: fetch -613\n"},
        {"the subtree: entries at any depth, in the server's order",
         {Entry("cn=Zip,ou=Deeper,ou=Deep,ou=Apps,o=Acme", "Zip"), Entry("cn=Mail,ou=Deep,ou=Apps,o=Acme", "Mail"), good,
          kDone},
         ".CN=Zip.OU=Deeper.OU=Deep.OU=Apps.O=Acme\n  App:Caption: Zip\n.CN=Mail.OU=Deep.OU=Apps.O=Acme\n"
         "  App:Caption: Mail\n.CN=Good.OU=Apps.O=Acme\n  App:Caption: Good\n",
         "", "*.OU=Apps.O=Acme"},
        {"the subtree without the container's own entry", {Entry("ou=Apps,o=Acme", "Apps"), good, kDone},
         ".CN=Good.OU=Apps.O=Acme\n  App:Caption: Good\n", "", "*.OU=Apps.O=Acme"},
        {"the subtree and an entry of another container", {good, Entry("cn=Mail,ou=Other,o=Acme", "Mail"), kDone},
         ".CN=Good.OU=Apps.O=Acme\n  App:Caption: Good\nlisting -635\n", kSearchOfApps + "the server answered with the entry of cn=Mail,ou=Other,o=Acme",
         "*.OU=Apps.O=Acme"},
    };
    ExpectListings(cases);
}

// A failure part way ends the listing after the objects before it.
TEST_F(LdapListingStandIn, FailuresEndTheListingAfterTheObjectsBefore)
{
    const std::string good = Entry("cn=Good,ou=Apps,o=Acme", "Good");
    const std::string elsewhere = "ldap://elsewhere.example/ou=Apps,o=Acme";
    const StandInCase cases[] = {
        {"an empty container", {kDone}, "(empty)\n"},
        {"no such container", {SearchResultDone(32)}, "listing -601\n", kSearchOfApps + "No such object"},
        {"no rights", {SearchResultDone(50)}, "listing -672\n", kSearchOfApps + "Insufficient access"},
        {"a listing that the server's size limit cut", {good, SearchResultDone(4)}, ".CN=Good.OU=Apps.O=Acme\n  App:Caption: Good\nlisting -635\n",
         kSearchOfApps + "Size limit exceeded"},
        {"a continuation reference", {good, SearchResultReference({elsewhere}), kDone},
         ".CN=Good.OU=Apps.O=Acme\n  App:Caption: Good\nlisting -626\n",
         kSearchOfApps + "the server referred the search to " + elsewhere + "; referrals are not followed"},
        // The second would be read with the values of the first.
        {"one DN listed twice", {good, Entry("cn=Good,ou=Apps,o=Acme", "Other"), kDone},
         ".CN=Good.OU=Apps.O=Acme\n  App:Caption: Good\nlisting -635\n",
         kSearchOfApps + "the server listed cn=Good,ou=Apps,o=Acme twice"},
        {"one DN listed twice, written otherwise",
         {good, Entry("cn=Mail,ou=Apps,o=Acme", "Mail"), Entry("CN=\\47OOD , OU=apps,O=ACME", "Other"), kDone},
         ".CN=Good.OU=Apps.O=Acme\n  App:Caption: Good\n.CN=Mail.OU=Apps.O=Acme\n  App:Caption: Mail\nlisting -635\n", kSearchOfApps + "the server listed CN=\\47OOD , OU=apps,O=ACME twice"},
        {"an empty subtree", {kDone}, "(empty)\n", "", "*.OU=Apps.O=Acme"},
        {"no such container for a subtree", {SearchResultDone(32)}, "listing -601\n", kSearchOfApps + "No such object",
         "*.OU=Apps.O=Acme"},
        {"an entry that does not decode",
         {good, SearchResultEntryOfRawAttributes("cn=Bad,ou=Apps,o=Acme", Tlv(0x30, OctetString("appCaption"))),
          kDone},
         ".CN=Good.OU=Apps.O=Acme\n  App:Caption: Good\nlisting -635\n", kSearchOfApps + "Decoding error"},
    };
    ExpectListings(cases);
}

// The container's base search is answered before any entry of the listing
// is given: a container that is not there, or an entry that is no container
// (the server finds none of its classes), ends the listing with -601 and
// nothing listed, as in a tree file; an answer that no sound server gives
// ends it as a read's would.
TEST_F(LdapListingStandIn, TheContainerIsKnownBeforeItsObjects)
{
    const std::string good = Entry("cn=Good,ou=Apps,o=Acme", "Good");
    const char* const subtree = "*.OU=Apps.O=Acme";
    const std::string elsewhere = "ldap://elsewhere.example/ou=Apps,o=Acme";
    const std::string goodListed = ".CN=Good.OU=Apps.O=Acme\n  App:Caption: Good\n";
    const StandInCase cases[] = {
        {"no container", {good, kDone}, "listing -601\n", kSearchOfApps + "not a container", ".OU=Apps.O=Acme",
         Answer({kDone}), false},
        {"no container, for a subtree", {good, kDone}, "listing -601\n", kSearchOfApps + "not a container", subtree,
         Answer({kDone}), false},
        {"no such object", {SearchResultDone(32)}, "listing -601\n", kSearchOfApps + "No such object", subtree,
         Answer({SearchResultDone(32)}), false},
        {"no rights", {good, kDone}, "listing -672\n", kSearchOfApps + "Insufficient access", subtree,
         Answer({SearchResultDone(50)}), false},
        {"another entry", {good, kDone}, "listing -635\n",
         kSearchOfApps + "the server answered with the entry of ou=Other,o=Acme", subtree,
         Answer({SearchResultEntry("ou=Other,o=Acme", {}), kDone}), false},
        {"two entries", {good, kDone}, "listing -635\n", kSearchOfApps + "the server answered with 2 entries, not one",
         subtree, Answer({SearchResultEntry("ou=Apps,o=Acme", {}), SearchResultEntry("ou=Apps,o=Acme", {}), kDone}),
         false},
        {"a continuation reference", {good, kDone}, "listing -626\n",
         kSearchOfApps + "the server referred the search to " + elsewhere + "; referrals are not followed", subtree,
         Answer({SearchResultReference({elsewhere}), kDone}), false},
        {"the container written otherwise", {good, kDone}, goodListed, "", subtree,
         Answer({SearchResultEntry("OU=apps, O=ACME", {}), kDone})},
        // The page's entries never wait behind the container's answer: the
        // listing holds one entry at a time.
        {"the first page asked for once the container's answer has come", {good, kDone}, goodListed, "", subtree,
         AnswerAlone({SearchResultEntry("ou=Apps,o=Acme", {}), kDone}, std::chrono::milliseconds(200))},
    };
    ExpectListings(cases);
}

// A paged results control that the server sends without its value: the page
// is the last one (libldap's reader of the control would abort the program
// on the value that is not there).
TEST_F(LdapListingStandIn, APageControlWithoutItsValueEndsTheListing)
{
    // Of the listing's search, the third request, after the search of the
    // root DSE and the base search of its container.
    const std::string id = Integer(0x02, 3);
    const std::string pagedResults = "1.2.840.113556.1.4.319";
    ScriptedLdapServer server({ContainerAnswer(), AnswerBytes({LdapMessage(id, Entry("cn=Good,ou=Apps,o=Acme", "Good")),
                                            LdapMessage(id, kDone, Control(pagedResults, false, std::nullopt))})});
    StartOnStandIn(server);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Listing(".OU=Apps.O=Acme"), ".CN=Good.OU=Apps.O=Acme\n  App:Caption: Good\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ResetClientState(nullptr, {});
    EXPECT_EQ(server.ReceivedOperations(), (std::vector<int>{kSearchRequest, kSearchRequest, kUnbindRequest}));
}

// A paged listing whose paged results control cannot be read, or whose pages
// make no headway, ends the run after the objects before it with -635 and the
// line that says why, asking for no page more; pages without an entry, up to
// their bound in a row, are followed to the entries after them.
TEST_F(LdapListing, PagesThatMakeNoHeadwayEndTheListing)
{
    for (const StandInPagedListing& listing : StandInPagedListings()) {
        SCOPED_TRACE(listing.what);
        ScriptedLdapServer server(listing.script);
        LdapRun run{{"*.OU=Apps.O=Acme", "/T"}, server.Url()};
        run.tlsOff = true;
        run.shortTimeouts = true;
        ExpectRun(RunAgainstLdap(run, Directory()), listing.report, listing.status,
                  listing.words.empty() ? "" : ClientErrorLine(server.Url(), listing.words));
        std::vector<int> received(listing.searches, kSearchRequest);
        received.push_back(kUnbindRequest);
        EXPECT_EQ(server.ReceivedOperations(), received);
    }
}

// A server that falls silent during a listing, after one entry or half-way
// through the next one, or trickles the rest a byte at a time, ends the run
// after the first object's line, at the bound of the library's own wait for
// the answer ("Timed out"): the
// listing's socket does not block, so that no timer is armed for an entry.
TEST_F(LdapListing, AServerSilentDuringAListingEndsItAtTheBound)
{
    // Of the listing's search, the third request, after the search of the
    // root DSE and the base search of its container.
    const std::string id = Integer(0x02, 3);
    const std::string good = LdapMessage(id, Entry("cn=Good,ou=Apps,o=Acme", "Good"));
    const std::string next = LdapMessage(id, Entry("cn=Mail,ou=Apps,o=Acme", "Mail"));
    const std::string done = LdapMessage(id, SearchResultDone(kResultSuccess));
    struct Case {
        const char* what;
        std::vector<ScriptStep> script;  // after the answer to the container's base search
    };
    // The rest of the listing, a byte every 50 ms, comes whole after the
    // bound of 2 s: the bound is the wait's, not each read's.
    const Case cases[] = {
        {"after one entry", {AnswerBytes({good}), StaySilent()}},
        {"half-way through the next entry", {AnswerBytes({good + next.substr(0, next.size() / 2)}), StaySilent()}},
        {"trickling the rest, a byte at a time",
         {AnswerBytes({good}), Trickle(next + done, std::chrono::milliseconds(50)), StaySilent()}},
    };
    for (const Case& silent : cases) {
        SCOPED_TRACE(silent.what);
        std::vector<ScriptStep> script = {ContainerAnswer()};
        script.insert(script.end(), silent.script.begin(), silent.script.end());
        ScriptedLdapServer server(script);
        LdapRun run{{"*.OU=Apps.O=Acme", "/T"}, server.Url()};
        run.tlsOff = true;
        run.shortTimeouts = true;
        ExpectRun(RunAgainstLdap(run, Directory()),
                  "\n.CN=Good.OU=Apps.O=Acme,Title,Good\nError! *.OU=Apps.O=Acme- ListContainer returned -625.", 1,
                  ClientErrorLine(server.Url(), kSearchOfApps + "Timed out"));
    }
}

// The most memory that the process has held so far.
std::size_t PeakMemory()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

// A server that streams entries without end: each one is given as it comes,
// up to the listing's bound, in memory that does not grow with them (their
// fingerprints aside); the entry past it ends the listing with the line that
// says why.
TEST_F(LdapListingStandIn, AListingThatGivesMoreThanItsBoundEnds)
{
    const std::size_t peakBefore = PeakMemory();
    ScriptedLdapServer server({ContainerAnswer(), AnswerStreaming(
        [](std::size_t index) { return Entry("cn=E" + std::to_string(index) + ",ou=Apps,o=Acme", "x"); },
        kListingEntryBound + 1, {kDone})});
    // Its million entries take seconds, more in the sanitizer build on a
    // machine that runs other tests meanwhile: they have 100 s.
    StartOnStandIn(server, {{"LDAPTIMEOUT", "100"}});
    testing::internal::CaptureStderr();
    std::size_t given = 0;
    NWStatus status = kClientSuccess;
    std::int32_t handle = kNoMoreIterations;
    char name[kObjectNameSize];
    do {
        status = KAVORINE_ListContainer(Context(), ".OU=Apps.O=Acme", Request(), &handle, name);
        given += status == kClientSuccess && *name != '\0' ? 1 : 0;
    } while (status == kClientSuccess && handle != kNoMoreIterations);
    EXPECT_EQ(status, kClientRemoteFailure);
    EXPECT_EQ(given, kListingEntryBound);
    // A million entries held would take more than 500 MiB; their
    // fingerprints take 24 MiB while their table grows, the stand-in and the
    // allocator's arenas some more. The sanitizers' allocator keeps what is
    // freed a while.
    if (!KAVORINE_SANITIZED) {
        EXPECT_LT(PeakMemory() - peakBefore, std::size_t{80} << 20);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              ClientErrorLine(server.Url(), kSearchOfApps + "the listing gives more than 1,048,576 entries, more "
                                                            "than this client takes"));
    ResetClientState(nullptr, {});
    // The client closes the connection: an unbind, and what the stand-in
    // still had to send unread.
    EXPECT_EQ(server.ReceivedOperations(), (std::vector<int>{kSearchRequest, kSearchRequest, kUnbindRequest}));
}

// An answer that claims more than the client takes ends the connection once
// its length has come, before any room is taken for it: for a listing and a
// read alike.
TEST_F(LdapListingStandIn, AnAnswerLongerThanItsBoundEndsTheConnection)
{
    const struct {
        const char* what;
        std::function<std::string()> run;
        std::string result;
        std::string dn;
        std::vector<ScriptStep> script;
    } cases[] = {
        {"a listing", [this] { return Listing(".OU=Apps.O=Acme"); }, "listing -635\n",
         "ou=Apps,o=Acme", {ContainerAnswer(), AnswerClaiming(kAnswerBound + 1)}},
        {"the base search of a listing's container", [this] { return Listing(".OU=Apps.O=Acme"); },
         "listing -635\n", "ou=Apps,o=Acme", {AnswerClaiming(kAnswerBound + 1)}},
        {"a read", [this] { return Values(".CN=Big.OU=Apps.O=Acme"); },
         ".CN=Big.OU=Apps.O=Acme\n  read -635\n", "cn=Big,ou=Apps,o=Acme", {AnswerClaiming(kAnswerBound + 1)}},
    };
    for (const auto& answer : cases) {
        SCOPED_TRACE(answer.what);
        ScriptedLdapServer server(answer.script);
        StartOnStandIn(server);
        testing::internal::CaptureStderr();
        EXPECT_EQ(answer.run(), answer.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  ClientErrorLine(server.Url(), "search of " + answer.dn + ": an answer of the server's holds more "
                                                                          "than 256 MiB, more than this client takes"));
        ResetClientState(nullptr, {});
    }
}

// A container larger than the server's size limit for one search is listed
// whole, page by page, where the server pages (slapd, its paged searches
// without a total limit); its subtree as well.
TEST_F(LdapListing, PagesPastTheSizeLimit)
{
    const ContainerPastTheSizeLimit& container = LargeContainer();
    for (const SizeLimit& limit : kSizeLimitsOf500) {
        SCOPED_TRACE(limit.name);
        PrivateSlapd server(Directory() / "slapd", true);
        server.Load(WriteTree(container.objects));
        server.Modify(WriteFile(limit.change));
        for (const ContainerPastTheSizeLimit::Listing& listing : container.listings) {
            SCOPED_TRACE(listing.pattern);
            const std::size_t logSize = server.LogSize();
            const ProcessResult result = RunAgainstLdap(
                LdapRun{{listing.pattern, "/T"}, server.Setting("LDAP_URL"), server.Setting("CA_FILE")}, Directory());
            ExpectRun(result, listing.report, 0);
            EXPECT_EQ(Occurrences(server.LogSince(logSize), kSearchOfTheLargeContainer),
                      SearchesOfTheLargeContainer(listing, limit));
        }
    }
}

}  // namespace
