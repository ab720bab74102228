// The parts of the LDAP source that need no server: names, settings, the
// statuses of LDAP results and the writes without SIGPIPE. What a server answers is tested end to end
// against a private slapd (tests/ldap/).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ldap.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "nwclient/client_status.h"
#include "nwclient/ldap/attribute_names.h"
#include "nwclient/ldap/names/distinguished_name.h"
#include "nwclient/ldap/names/dn_match.h"
#include "nwclient/ldap/settings/ldap_url.h"
#include "nwclient/ldap/ldap_session.h"
#include "nwclient/ldap/settings/ldap_settings.h"
#include "nwclient/ldap/ldap_status.h"
#include "nwclient/ldap/names/nds_name.h"
#include "nwclient/ldap/names/schema_description.h"
#include "nwclient/ldap/read_report.h"
#include "nwclient/ldap/shown_text.h"
#include "nwclient/ldap/libldap/no_sigpipe_writes.h"
#include "nwclient/ldap/libldap/tls_failure.h"
#include "nwclient/schema.h"
#include "tests/support/utf16_file.h"

// The parts as a failed comparison shows them.
void PrintTo(const DnValue& value, std::ostream* out)
{
    *out << value.type << (value.hex ? "=#" : "=") << ::testing::PrintToString(value.value);
}

// A failed comparison finds this printer by argument-dependent lookup, so it has to stand in the
// namespace of LdapUrl itself; inside the unnamed namespace below it would not be found and the
// parts would be shown as raw bytes.
void PrintTo(const LdapUrl& url, std::ostream* out)
{
    *out << url.scheme << " | " << url.host << " | " << url.dn;
}

namespace {

// Parts without a type get one from their place: the first is cn, the last o, those between ou. A
// relative name with a context takes the context as its end, so its own last part is no longer the
// o: "WordPro.Apps" in "o=Acme" gives ou=Apps, while ".WordPro.Apps.Acme" gives o=Acme.
TEST(NdsNames, BecomeDistinguishedNames)
{
    struct Case {
        const char* name;
        // The base DN that completes a name without a leading dot. A name with the dot is complete
        // and ignores it, as the row with "o=Other" shows; empty stands for no context.
        const char* context;
        const char* dn;
    };
    const Case cases[] = {
        {".CN=WordPro.OU=Apps.O=Acme", "", "cn=WordPro,ou=Apps,o=Acme"},
        {".WordPro.Apps.Acme", "", "cn=WordPro,ou=Apps,o=Acme"},
        {".WordPro.Apps.Sales.Acme", "", "cn=WordPro,ou=Apps,ou=Sales,o=Acme"},
        {".WordPro.OU=Apps.Acme", "", "cn=WordPro,ou=Apps,o=Acme"},
        {".WordPro", "", "cn=WordPro"},
        {"WordPro.Apps.Acme", "", "cn=WordPro,ou=Apps,o=Acme"},
        {"WordPro.Apps", "o=Acme", "cn=WordPro,ou=Apps,o=Acme"},
        {"WordPro", "ou=Apps,o=Acme", "cn=WordPro,ou=Apps,o=Acme"},
        {".WordPro.Apps.Acme", "o=Other", "cn=WordPro,ou=Apps,o=Acme"},
        {"L=Here.Apps", "o=Acme", "l=Here,ou=Apps,o=Acme"},
        // The NDS escapes, and RFC 4514 escapes in the DN.
        {".Word\\.Pro.Apps.Acme", "", "cn=Word.Pro,ou=Apps,o=Acme"},
        {".A\\,B\\+C\\=D\\\\E.Acme", "", "cn=A\\,B\\+C\\=D\\\\E,o=Acme"},
        {".CN=a;b<c>\"d\".O=Acme", "", "cn=a\\;b\\<c\\>\\\"d\\\",o=Acme"},
        {".CN= lead#.O=#x", "", "cn=\\ lead#,o=\\#x"},
        {".CN=trail .O=Acme", "", "cn=trail\\ ,o=Acme"},
        {".CN=tab\there.O=Acme", "", "cn=tab\\09here,o=Acme"},
    };
    for (const Case& name : cases) {
        SCOPED_TRACE(name.name);
        EXPECT_EQ(NdsNameToDn(name.name, name.context), std::optional<std::string>(name.dn));
    }
    // The length is given because a string view made from the bare literal would end at the zero
    // byte. The 11 bytes include it, and it must come out as the escape \00 and not cut the name
    // short.
    EXPECT_EQ(NdsNameToDn(std::string_view(".CN=a\0b.O=O", 11), ""), std::optional<std::string>("cn=a\\00b,o=O"));
}

// The same rule by place as for objects, except that the first part is an ou instead of a cn. The
// last part of a complete name is still the o, so the single part of ".Acme" becomes o=Acme where
// an object's name of one part would become a cn.
TEST(NdsNames, OfContainersBecomeDistinguishedNames)
{
    struct Case {
        const char* name;
        const char* context;
        const char* dn;
    };
    const Case cases[] = {
        {".OU=Apps.O=Acme", "", "ou=Apps,o=Acme"},
        {".Apps.Acme", "", "ou=Apps,o=Acme"},
        {"Apps.Sales.Acme", "", "ou=Apps,ou=Sales,o=Acme"},
        {".Acme", "", "o=Acme"},
        {"Apps", "o=Acme", "ou=Apps,o=Acme"},
        {"CN=Users.Acme", "", "cn=Users,o=Acme"},
        {".Word\\.Pro.Acme", "", "ou=Word.Pro,o=Acme"},
    };
    for (const Case& name : cases)
        EXPECT_EQ(ContainerNameToDn(name.name, name.context), std::optional<std::string>(name.dn)) << name.name;
    // An empty part is refused for containers as for objects; it is not skipped, which would
    // quietly name a different container.
    EXPECT_EQ(ContainerNameToDn("Apps..Acme", ""), std::nullopt);
}

// Refused are empty names and empty parts, also those that a trailing dot leaves, a type or a
// value that is empty, a type that starts with a digit or holds a space or an escape, an unescaped
// comma, plus or equals sign in a value, and a backslash that ends the name or stands before an
// ordinary letter.
TEST(NdsNames, ThatCannotBeRead)
{
    for (const char* name : {"", ".", "..App1.Acme", "App1..Acme", "App1.Acme.", ".App1.Acme..", "CN=.O=Acme",
                             "=App1.O=Acme", "1CN=App1.O=Acme", "C N=App1.O=Acme", "CN=a=b.O=Acme", "CN=a+L=b.O=Acme",
                             "a,b.O=Acme", "App1\\x.Acme", "App1.Acme\\", "C\\N=App1"}) {
        // A context is given so that no name can fail merely because it is relative and has
        // nothing to complete it.
        EXPECT_EQ(NdsNameToDn(name, "o=Acme"), std::nullopt) << name;
    }
}

TEST(LdapSchemaNames, FollowTheRuleForUnmappedNames)
{
    const char* const names[kSchemaAttributeCount] = {
        "appAdministratorNotes", "appCaption", "appDescription", "appGUID", "appIconOrder",
        "appPath", "appParameters", "appVersionString", "appWorkingDirectory"};
    const LdapNames rule = RuleNames();
    for (std::size_t attribute = 0; attribute < kSchemaAttributeCount; ++attribute)
        EXPECT_EQ(rule.attributes[attribute], std::vector<std::string>{names[attribute]});
    EXPECT_EQ(ApplicationFilter(rule), "(objectClass=appApplication)");
    EXPECT_EQ(ContainerFilter(rule), "(|(objectClass=organization)(objectClass=organizationalUnit)"
                                     "(objectClass=country)(objectClass=locality)(objectClass=domain)"
                                     "(objectClass=dcObject))");
    // Names from a real eDirectory subschema that the rule gives, those
    // where the colon-only rule of before went wrong among them.
    const std::pair<const char*, const char*> cases[] = {
        {"Login Script", "loginScript"},
        {"RADIUS:Active Connections", "rADIUSActiveConnections"},
        {"LDAP:otherReferralUsage", "lDAPOtherReferralUsage"},
        {"NDSPKI:userCertificateInfo", "nDSPKIUserCertificateInfo"},
        {"New Object's DS Rights", "newObjectSDSRights"},
        {"Organizational Unit", "organizationalUnit"},
        {"App:Icon Order", "appIconOrder"},
        {"dcObject", "dcObject"},
        {"", ""},
    };
    for (const auto& [ndsName, ldapName] : cases)
        EXPECT_EQ(RuleName(ndsName), ldapName) << ndsName;
}

// Verbatim from a real eDirectory 9.1.4 subschema.
constexpr const char* kLoginScript = "( 2.16.840.1.113719.1.1.4.1.49 NAME 'loginScript' SYNTAX "
                                     "1.3.6.1.4.1.1466.115.121.1.5 SINGLE-VALUE X-NDS_NAME 'Login Script' "
                                     "X-NDS_NONREMOVABLE '1' )";
constexpr const char* kActiveConnections =
    "( 2.16.840.1.113719.1.39.42.1.0.38 NAME 'rADIUSActiveConnections' SYNTAX "
    "1.3.6.1.4.1.1466.115.121.1.40{64512} X-NDS_NAME 'RADIUS:Active Connections' "
    "X-NDS_NOT_SCHED_SYNC_IMMEDIATE '1' )";

TEST(SchemaDescriptions, ReadAsServersWriteThem)
{
    struct Case {
        const char* what;
        std::string text;
        SchemaDescription read;
    };
    const Case cases[] = {
        {"eDirectory's Login Script", kLoginScript,
         {"2.16.840.1.113719.1.1.4.1.49", {"loginScript"}, "1.3.6.1.4.1.1466.115.121.1.5", true, "Login Script"}},
        {"a syntax with a length", kActiveConnections,
         {"2.16.840.1.113719.1.39.42.1.0.38", {"rADIUSActiveConnections"}, "1.3.6.1.4.1.1466.115.121.1.40{64512}",
          false, "RADIUS:Active Connections"}},
        {"an apostrophe inside a value, unescaped",
         "( 2.16.840.1.113719.1.1.4.1.29 NAME 'newObjectSDSRights' SYNTAX 1.3.6.1.4.1.1466.115.121.1.26 "
         "X-NDS_NAME 'New Object's DS Rights' )",
         {"2.16.840.1.113719.1.1.4.1.29", {"newObjectSDSRights"}, "1.3.6.1.4.1.1466.115.121.1.26", false,
          "New Object's DS Rights"}},
        {"an apostrophe at a value's end and escapes",
         "( 1.2.3 NAME 'a' DESC 'Bob's' X-NDS_NAME 'It\\27s \\5c\\5C' )", {"1.2.3", {"a"}, "", false, "It's \\\\"}},
        {"several names, a list of OIDs and the class's kind",
         "( 2.5.6.6 NAME ( 'person' 'Person2' ) SUP top STRUCTURAL MUST ( sn $ cn ) MAY ( userPassword $ "
         "telephoneNumber ) X-NDS_NAME 'Person' )",
         {"2.5.6.6", {"person", "Person2"}, "", false, "Person"}},
        {"keywords in lower case, no blank before ')', tabs and line ends",
         "(\t1.2.3\r\n name 'a'\tsingle-value x-nds_name 'App:Caption')", {"1.2.3", {"a"}, "", true, "App:Caption"}},
        {"no X-NDS_NAME", "( 1.2.3 NAME 'cn' SUP name )", {"1.2.3", {"cn"}, "", false, std::nullopt}},
    };
    for (const Case& read : cases) {
        SCOPED_TRACE(read.what);
        const std::optional<SchemaDescription> description = ReadSchemaDescription(read.text);
        ASSERT_TRUE(description.has_value());
        EXPECT_EQ(description->oid, read.read.oid);
        EXPECT_EQ(description->names, read.read.names);
        EXPECT_EQ(description->syntax, read.read.syntax);
        EXPECT_EQ(description->singleValue, read.read.singleValue);
        EXPECT_EQ(description->ndsName, read.read.ndsName);
    }
}

TEST(SchemaDescriptions, ThatCannotBeRead)
{
    for (const char* text : {"", "1.2.3 NAME 'a'", "( )", "( 'a' )", "( 1.2.3 NAME 'a'", "( 1.2.3 NAME 'a ) ",
                             "( 1.2.3 NAME ( 'a' 'b' )", "( 1.2.3 NAME 'a' NAME 'b' )", "( 1.2.3 NAME )",
                             "( 1.2.3 X-NDS_NAME ( 'A' 'B' ) )", "( 1.2.3 X-NDS_NAME 'A' X-NDS_NAME 'A' )",
                             "( 1.2.3 NAME 'a' ) ( 1.2.4 NAME 'b' )", "( 1.2.3 'a' )"}) {
        EXPECT_EQ(ReadSchemaDescription(text), std::nullopt) << text;
    }
}

// A subschema's attributeTypes and objectClasses: the names that they give
// nwclient, or the words of why none are taken.
struct SchemaCase {
    const char* what;
    std::vector<std::string> attributeTypes;
    std::vector<std::string> objectClasses;
    std::optional<std::string> problem;
    // The names that differ from the rule's: attribute index and names,
    // and the application class's.
    std::vector<std::pair<std::size_t, std::vector<std::string>>> attributes = {};
    std::string applicationClass = "appApplication";
};

std::optional<std::string> TakeFrom(const SchemaCase& schema, LdapNames& names)
{
    const std::vector<std::string_view> types(schema.attributeTypes.begin(), schema.attributeTypes.end());
    const std::vector<std::string_view> classes(schema.objectClasses.begin(), schema.objectClasses.end());
    return TakeSchemaNames(types, classes, names);
}

TEST(LdapSchemaNames, FromTheServersSchema)
{
    constexpr std::size_t kCaption = 1;
    constexpr std::size_t kPath = 5;
    const std::string hugeNdsName(10 * 1024 * 1024, 'A');
    const SchemaCase cases[] = {
        {"no NDS names: the rule's", {"( 2.5.4.3 NAME 'cn' SUP name )"}, {}, std::nullopt},
        {"mapped names, compared without regard to case, other lines and lines that cannot be read beside them",
         {kLoginScript, kActiveConnections, "( 1.1 NAME 'kavTitle' X-NDS_NAME 'app:CAPTION' )",
          "( 1.2 NAME ( 'kavPath' 'kavProgram' ) X-NDS_NAME 'App:Path' )", "( 1.3 NAME 'broken' X-NDS_NAME 'App:G",
          "( 1.4 NAME 'appCaption' )"},
         {"( 2.1 NAME 'kavApplication' SUP top STRUCTURAL X-NDS_NAME 'App:Application' )"},
         std::nullopt,
         {{kCaption, {"kavTitle"}}, {kPath, {"kavPath", "kavProgram"}}},
         "kavApplication"},
        {"one OID used twice, for the same name", {"( 1.1 NAME 'kavTitle' X-NDS_NAME 'App:Caption' )",
                                                   "( 1.1 NAME 'kavTitle' X-NDS_NAME 'App:Caption' )"},
         {}, std::nullopt, {{kCaption, {"kavTitle"}}}},
        {"a DN in place of a name: passed over, the rule's",
         {"( 1.1 NAME 'cn=Admin,o=Acme' X-NDS_NAME 'App:Caption' )",
          "( 1.2 NAME 'x)(objectClass=*' X-NDS_NAME 'App:Application' )"},
         {"( 2.1 NAME 'x)(objectClass=*' X-NDS_NAME 'App:Application' )"}, std::nullopt},
        {"an X-NDS_NAME of 10 MB beside the others",
         {"( 1.1 NAME 'kavTitle' X-NDS_NAME 'App:Caption' )", "( 1.2 NAME 'huge' X-NDS_NAME '" + hugeNdsName + "' )"},
         {}, std::nullopt, {{kCaption, {"kavTitle"}}}},
        {"one NDS name given two names",
         {"( 1.1 NAME 'kavTitle' X-NDS_NAME 'App:Caption' )", "( 1.2 NAME 'kavCaption' X-NDS_NAME 'App:Caption' )"},
         {}, "the schema gives 'App:Caption' the LDAP names kavTitle and kavCaption"},
        {"one name given to two of nwclient's NDS names",
         {"( 1.1 NAME 'kavText' X-NDS_NAME 'App:Caption' )", "( 1.2 NAME 'KAVTEXT' X-NDS_NAME 'App:Description' )"},
         {}, "the schema gives the LDAP name kavText to both 'App:Caption' and 'App:Description'"},
        {"nwclient's name given to another NDS name too",
         {"( 1.1 NAME 'kavTitle' X-NDS_NAME 'App:Caption' )", "( 1.2 NAME ( 'x' 'kavTitle' ) X-NDS_NAME 'Title' )"},
         {}, "the schema gives the LDAP name kavTitle to both 'App:Caption' and 'Title'"},
        {"the rule's name given to another NDS name",
         {"( 1.1 NAME 'appCaption' X-NDS_NAME 'App:Description' )"}, {},
         "the schema gives the LDAP name appCaption to both 'App:Caption' and 'App:Description'"},
        {"a class's rule name given to another NDS name, the words cut", {},
         {"( 2.1 NAME 'organization' X-NDS_NAME '" + hugeNdsName + "' )"},
         "the schema gives the LDAP name organization to both 'Organization' and '" + std::string(256, 'A')
             + "...'"},
    };
    for (const SchemaCase& schema : cases) {
        SCOPED_TRACE(schema.what);
        LdapNames names = RuleNames();
        const std::optional<std::string> problem = TakeFrom(schema, names);
        EXPECT_EQ(problem, schema.problem);
        if (problem)
            continue;
        LdapNames expected = RuleNames();
        for (const auto& [attribute, ldapNames] : schema.attributes)
            expected.attributes[attribute] = ldapNames;
        EXPECT_EQ(names.attributes, expected.attributes);
        EXPECT_EQ(ApplicationFilter(names), "(objectClass=" + schema.applicationClass + ")");
        EXPECT_EQ(ContainerFilter(names), ContainerFilter(expected));
    }
}

TEST(LdapSchemaNames, AnAnswersNameIsAnyOfTheAttributes)
{
    LdapNames names = RuleNames();
    const std::vector<std::string> types = {"( 1.2 NAME ( 'kavPath' 'kavProgram' ) X-NDS_NAME 'App:Path' )"};
    const std::vector<std::string_view> viewed(types.begin(), types.end());
    ASSERT_EQ(TakeSchemaNames(viewed, {}, names), std::nullopt);
    constexpr std::size_t kPath = 5;
    const std::size_t asked[] = {kPath};
    EXPECT_EQ(LdapAttributeNames(names, asked), std::vector<std::string>{"kavPath"});
    EXPECT_TRUE(NamesAttribute(names, kPath, "KAVPROGRAM"));
    EXPECT_FALSE(NamesAttribute(names, kPath, "appPath"));
}

// Administrators look these numbers up, so a changed status changes what they are told even where
// the read fails just the same.
TEST(LdapResults, GiveTheStatusesAdministratorsKnow)
{
    // Several results may share a status: a server that is down, a connection that fails and a
    // timeout all give -625. LDAP_OTHER and LDAP_UNWILLING_TO_PERFORM, which say little about the
    // cause, both give -635.
    const std::pair<int, NWStatus> cases[] = {
        {LDAP_SUCCESS, 0},
        {LDAP_NO_SUCH_OBJECT, -601},
        {LDAP_INVALID_DN_SYNTAX, -610},
        {LDAP_SERVER_DOWN, -625},
        {LDAP_CONNECT_ERROR, -625},
        {LDAP_TIMEOUT, -625},
        {LDAP_REFERRAL, -626},
        {LDAP_INVALID_CREDENTIALS, -669},
        {LDAP_INSUFFICIENT_ACCESS, -672},
        {LDAP_NO_MEMORY, -301},
        {LDAP_OTHER, -635},
        {LDAP_UNWILLING_TO_PERFORM, -635},
    };
    for (const auto& [result, status] : cases)
        EXPECT_EQ(StatusOfLdapResult(result), status) << result;
}

// What libldap notes while a TLS set-up fails becomes the words of the
// client's one line: the TLS library's verify result in its own words, the
// certificate's name escaped (a server chooses it), nothing from a note that
// says nothing.
TEST(TlsFailures, SayWhatTheLibraryNoted)
{
    // Ends the words in every case, even where no note gave a reason, so that the line names the
    // setting to look at first.
    const std::string hint = "; the trusted CA certificates are set by LDAPTLS_CACERT, or TLS_CACERT in ldap.conf";
    // A note without content. It comes after the telling note in the first three rows and must
    // neither replace nor lengthen its words; alone, it leaves only the general sentence and the
    // hint.
    const std::string nothingSaid = "TLS: can't connect: (unknown error code).";
    struct Case {
        std::vector<std::string> notes;
        std::string words;
    };
    // The prefix "TLS: " goes, as do "can't connect: " and the full stop at the end. The verify
    // result in parentheses is turned into sentences: 0x402 speaks of an expired certificate, 0x42
    // of an unknown issuer. In the certificate's name the line feed becomes \0A and the escape
    // byte \1B, so the name can neither break the line nor steer a terminal.
    const Case cases[] = {
        {{"TLS: peer cert untrusted or revoked (0x402)", nothingSaid},
         "the TLS set-up failed: The certificate is NOT trusted. The certificate chain uses expired certificate"
             + hint},
        {{"TLS: peer cert untrusted or revoked (0x42)", nothingSaid},
         "the TLS set-up failed: The certificate is NOT trusted. The certificate issuer is unknown" + hint},
        {{"TLS: hostname (127.0.0.1) does not match common name in certificate (a\n\x1b[2Jb).", nothingSaid},
         "the TLS set-up failed: hostname (127.0.0.1) does not match common name in certificate (a\\0A\\1B[2Jb)"
             + hint},
        {{"TLS: could not use CA certificate file `/none': Error while reading file. (-64)"},
         "the TLS set-up failed: could not use CA certificate file `/none': Error while reading file. (-64)" + hint},
        {{"TLS: can't connect: The TLS connection was non-properly terminated."},
         "the TLS set-up failed: The TLS connection was non-properly terminated" + hint},
        {{nothingSaid}, "the TLS set-up failed" + hint},
    };
    // The first note labels a failure, so a row needs at least one note.
    for (const Case& failure : cases)
        EXPECT_EQ(TlsFailureWords(failure.notes), failure.words) << failure.notes.front();
}

TEST(DistinguishedNames, AreTheSameAsAServerComparesThem)
{
    struct Case {
        const char* left;
        const char* right;
        bool same;
    };
    // Letter case, spaces around parts and runs of spaces inside a value do not count, nor does
    // the way a character is escaped: "\," and "\2c" are one comma. An escaped leading space is
    // dropped like a plain one. A value in # form equals only another in that form, even though
    // its bytes 48 69 spell Hi. A text that is no DN equals nothing, not even itself, whereas two
    // empty DNs are the same.
    const Case cases[] = {
        {"cn=WordPro,ou=Apps,o=Acme", "cn=WordPro,ou=Apps,o=Acme", true},
        {"cn=WordPro,ou=Apps,o=Acme", "CN=wordpro,OU=APPS,O=acme", true},
        {"cn=WordPro,ou=Apps,o=Acme", "cn=WordPro, ou=Apps , o=Acme", true},
        {"cn=Word Pro,o=Acme", "cn=  Word   Pro ,o=Acme", true},
        {"cn=Word\\,Pro,o=Acme", "cn=Word\\2cPro,o=Acme", true},
        {"cn=\\ lead,o=Acme", "cn=lead,o=Acme", true},
        {"cn=#04024869,o=Acme", "cn=#04024869,o=Acme", true},
        {"", "", true},
        {"cn=WordPro,ou=Apps,o=Acme", "cn=WordPro,ou=Apps,o=Acme,o=More", false},
        {"cn=WordPro,ou=Apps,o=Acme", "ou=Apps,o=Acme", false},
        {"cn=WordPro,ou=Apps,o=Acme", "cn=Word Pro,ou=Apps,o=Acme", false},
        {"cn=WordPro,ou=Apps,o=Acme", "ou=WordPro,ou=Apps,o=Acme", false},
        {"cn=WordPro,o=Acme", "cn=WordPro+l=Here,o=Acme", false},
        {"cn=#04024869,o=Acme", "cn=Hi,o=Acme", false},
        // ASCII letter case only: other letters must match as they are.
        {"cn=\xc3\xa4pfel,o=Acme", "cn=\xc3\x84pfel,o=Acme", false},
        {"cn=WordPro,o=Acme", "", false},
        {"cn=WordPro,o=Acme", "WordPro", false},
        {"WordPro", "WordPro", false},
    };
    for (const Case& pair : cases) {
        EXPECT_EQ(SameDn(pair.left, pair.right), pair.same) << pair.left << " | " << pair.right;
        // Asked both ways round, since a comparison that walks only the left DN would miss parts
        // that the right one has in addition, as in the row that ends in o=More.
        EXPECT_EQ(SameDn(pair.right, pair.left), pair.same) << pair.right << " | " << pair.left;
        // A listing tells DNs apart by their fingerprints.
        const std::optional<DistinguishedName> left = ReadDn(pair.left);
        const std::optional<DistinguishedName> right = ReadDn(pair.right);
        // Texts such as "WordPro" cannot be read and so have no fingerprint; those pairs end with
        // the comparison above.
        if (left && right) {
            // It must hold in both directions. Equal DNs with different fingerprints would let a
            // repeated entry pass as new, and different DNs with one fingerprint would make a
            // listing take a new entry for a repeat. The fingerprint therefore has to fold case
            // and spaces exactly as SameDn does.
            EXPECT_EQ(DnFingerprint(*left) == DnFingerprint(*right), pair.same) << pair.left << " | " << pair.right;
        }
    }
}

// A listed entry's DN as its complete NDS name, by either DN reading; a
// name that a read takes back to the same DN, or none.
TEST(DistinguishedNames, BecomeCompleteNdsNames)
{
    struct Case {
        const char* dn;
        // No value where the DN has no NDS name; a listing then gives its entry sink nullptr for
        // the entry.
        std::optional<std::string> name;
    };
    // Each part carries its type in capitals, so reading the name back never depends on the part's
    // place. Dot, comma, plus, equals sign and backslash get a backslash, a semicolon does not.
    // The no-break space C2 A0 passes because its second byte lies just past the C1 controls,
    // which are C2 80 to C2 9F; C2 85 and C2 9B lie within them.
    const Case cases[] = {
        {"cn=WordPro,ou=Apps,o=Acme", ".CN=WordPro.OU=Apps.O=Acme"},
        {"CN=wordpro, Ou=APPS , o=acme", ".CN=wordpro.OU=APPS.O=acme"},
        {"uid=jdoe,l=Here,c=DE", ".UID=jdoe.L=Here.C=DE"},
        {"cn=Word.Pro\\,1\\+2\\=3\\\\4,o=Acme", ".CN=Word\\.Pro\\,1\\+2\\=3\\\\4.O=Acme"},
        {"cn=\\ lead\\2ctrail\\ ,o=Acme", ".CN= lead\\,trail .O=Acme"},
        {"cn=semi\\;colon,o=Acme", ".CN=semi;colon.O=Acme"},
        {"cn=\xc3\xa4pfel\xc2\xa0no-break,o=Acme", ".CN=\xc3\xa4pfel\xc2\xa0no-break.O=Acme"},
        // No NDS name is read back to these.
        {"", std::nullopt},
        {"cn=a+l=Here,o=Acme", std::nullopt},
        {"cn=a,o=Acme+c=DE", std::nullopt},
        {"2.5.4.3=a,o=Acme", std::nullopt},
        {"cn=#04024869,o=Acme", std::nullopt},
        {"cn=,o=Acme", std::nullopt},
        {"cn=a\\00b,o=Acme", std::nullopt},
        // Nor to a name that no line shows as it stands: one with a control
        // character, C0, DEL or C1, escaped or not.
        {"cn=tab\\09here\\;,o=Acme", std::nullopt},
        {"cn=Evil\\0AError! x- NWDSRead returned 0.,ou=Apps,o=Acme", std::nullopt},
        {"cn=Evil\x1b[31mRed,o=Acme", std::nullopt},
        {"cn=a,ou=Del\\7F,o=Acme", std::nullopt},
        {"cn=Next\\C2\\85Line,o=Acme", std::nullopt},
        {"cn=Csi\xc2\x9b" "31m,o=Acme", std::nullopt},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.dn);
        const std::optional<DistinguishedName> read = ReadDn(entry.dn);
        // An assertion and not an expectation, because the lines after it dereference the reading.
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(DnToNdsName(*read), entry.name);
        // The reading that does without libldap must lead to the same name, or a listing would
        // show other names on Windows than on Linux.
        EXPECT_EQ(DnToNdsName(*ReadDnText(entry.dn)), entry.name);
        if (entry.name) {
            // The context is one that no row lies under: if the name were taken as relative,
            // o=Other would be added at its end and the DN would no longer match.
            const std::optional<std::string> readBack = NdsNameToDn(*entry.name, "o=Other");
            EXPECT_TRUE(readBack && SameDn(*readBack, entry.dn)) << readBack.value_or("no DN");
        }
    }
}

// Both questions compare parts from the root end of the two DNs, not their texts. Directly under
// means exactly one part more than the container, below means one or more.
TEST(DistinguishedNames, DirectlyUnderAContainerAndBelowIt)
{
    struct Case {
        const char* entry;
        const char* container;
        bool directlyUnder;
        bool below;  // at any depth
    };
    // A container is not below itself. The empty DN is the root: o=Acme stands directly under it,
    // anything longer only below it. In "cn=WordPro,ou=Apps,ou=Other,o=Acme" the container's parts
    // all occur, but with ou=Other between them, so the entry is not below "ou=Apps,o=Acme". Types
    // count too: o=Apps is not ou=Apps.
    const Case cases[] = {
        {"cn=WordPro,ou=Apps,o=Acme", "ou=Apps,o=Acme", true, true},
        {"cn=WordPro,OU=apps , o=ACME", "ou=Apps,o=Acme", true, true},
        {"cn=WordPro,o=Acme", "o=Acme", true, true},
        {"o=Acme", "", true, true},
        {"cn=WordPro,ou=Deep,ou=Apps,o=Acme", "ou=Apps,o=Acme", false, true},
        {"cn=WordPro,ou=Deeper,OU=deep,ou=Apps,o=Acme", "ou=Apps,o=Acme", false, true},
        {"cn=WordPro,ou=Apps,o=Acme", "", false, true},
        {"ou=Apps,o=Acme", "ou=Apps,o=Acme", false, false},
        {"o=Acme", "ou=Apps,o=Acme", false, false},
        {"cn=WordPro,ou=Other,o=Acme", "ou=Apps,o=Acme", false, false},
        {"cn=WordPro,ou=Apps,ou=Other,o=Acme", "ou=Apps,o=Acme", false, false},
        {"cn=WordPro,o=Apps,o=Acme", "ou=Apps,o=Acme", false, false},
        {"cn=WordPro,ou=Apps,o=Acme,o=More", "ou=Apps,o=Acme", false, false},
    };
    for (const Case& pair : cases) {
        // The readings are dereferenced unchecked, so both texts of a row have to be well-formed
        // DNs; an empty container reads as a DN with no parts.
        EXPECT_EQ(IsDirectlyUnder(*ReadDn(pair.entry), *ReadDn(pair.container)), pair.directlyUnder)
            << pair.entry << " | " << pair.container;
        EXPECT_EQ(IsBelow(*ReadDn(pair.entry), *ReadDn(pair.container)), pair.below)
            << pair.entry << " | " << pair.container;
    }
}

// The bound on what one listing gives: entries up to it are taken, the one
// past it ends the listing, and so does any entry after that.
TEST(ListingMeasure, TakesEntriesUpToTheBoundAndNoMore)
{
    ListingMeasure measure(3);
    std::vector<bool> taken;
    for (int entry = 0; entry < 5; ++entry)
        taken.push_back(measure.Take());
    EXPECT_EQ(taken, (std::vector<bool>{true, true, true, false, false}));
}

// A DN listed twice is found however many came between, the table grown
// many times meanwhile, and written otherwise as well.
TEST(ListedDns, FindADnListedTwiceAcrossTheirTablesGrowth)
{
    // Take answers true for a DN it has not seen, and remembers it, and false for one it has.
    ListedDns listed;
    const auto dn = [](int index) { return *ReadDn("cn=E" + std::to_string(index) + ",ou=Apps,o=Acme"); };
    // The loop stops at the first refusal. Since these DNs all differ, a refusal here would mean
    // that two of them were mixed up, and a real listing would lose an entry.
    for (int index = 0; index < 10000; ++index)
        ASSERT_TRUE(listed.Take(dn(index))) << index;
    // Steps of 999 give 0, 999 and so on to 9990, so DNs from the first to nearly the last are
    // looked up, including those stored when the table was still small and since moved.
    for (int index = 0; index < 10000; index += 999)
        EXPECT_FALSE(listed.Take(dn(index))) << index;
    EXPECT_FALSE(listed.Take(*ReadDn("CN=e0 , OU=apps,O=ACME")));
    // One past the last index used, so a new DN must still be taken after the refusals.
    EXPECT_TRUE(listed.Take(*ReadDn("cn=E10000,ou=Apps,o=Acme")));
}

TEST(ShownText, EscapesControlCharactersAndCuts)
{
    struct Case {
        std::string text;
        std::size_t limit;
        std::string shown;
    };
    // The limit counts the bytes of the text before escaping: with 3, "ab" and the line feed are
    // taken and shown as the five characters ab\0A, then the dots. A character of several bytes is
    // never split: "abcde" and a two-byte letter make 7 bytes, so with 6 the cut falls back to 5.
    // Backslashes stay single, so the shown text cannot always be turned back into the original.
    const Case cases[] = {
        {"plain words, \\ and %2F", 256, "plain words, \\ and %2F"},
        {std::string("a\0b\tc\nd\re\x1b[31m\x7f", 15), 256, "a\\00b\\09c\\0Ad\\0De\\1B[31m\\7F"},
        {"C1 \xc2\x9b and \xc2\x85, not \xc2\xa0 nor \xc3\xa4", 256,
         "C1 \\C2\\9B and \\C2\\85, not \xc2\xa0 nor \xc3\xa4"},
        {"abcdef", 6, "abcdef"},
        {"abcdefg", 6, "abcdef..."},
        {"abcde\xc3\xa4", 6, "abcde..."},
        {"abcd\xe2\x82\xac", 6, "abcd..."},
        {"ab\ncd", 3, "ab\\0A..."},
    };
    for (const Case& text : cases)
        EXPECT_EQ(ShownText(text.text, text.limit), text.shown) << text.text;
    // A server may send words of any length; one mebibyte is cut to the limit for server text and
    // the three dots.
    EXPECT_EQ(ShownText(std::string(1 << 20, 'x'), kShownServerText), std::string(kShownServerText, 'x') + "...");
}

// The one kind of object that a signal handler may portably write and the interrupted code read
// back.
volatile sig_atomic_t sigpipesDelivered = 0;

extern "C" void CountSigpipe(int)
{
    // Spelled out as a read and a write because C++20 deprecates the increment of a volatile
    // object.
    sigpipesDelivered = sigpipesDelivered + 1;
}

// A write to a pipe whose reading end is closed: EPIPE, and SIGPIPE raised.
int WriteToClosedPipe()
{
    int ends[2];
    // No pipe gives -1, which is not EPIPE, so the callers' comparisons fail and the case cannot
    // pass by accident.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    // The reading end has to be closed before the write; with a reader left, the byte would go
    // into the pipe's buffer and no signal would be raised.
    close(ends[0]);
    const ssize_t written = write(ends[1], "x", 1);
    // Taken before the second close, which may change errno.
    const int error = written < 0 ? errno : 0;
    close(ends[1]);
    return error;
}

// The connection's socket buffer as libldap makes it for a server that has
// closed its end: the layer of the module's own pushed by the connect's
// callback, where `quiet`, then liblber's own layer of the socket. A write of
// one message on it: its errno (0 where it was written).
int WriteToClosedConnection(bool quiet)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return -1;
    close(ends[1]);
    Sockbuf* socketBuffer = ber_sockbuf_alloc();
    if (quiet)
        WriteWithoutSigpipe(socketBuffer, ends[0]);
    ber_sockbuf_add_io(socketBuffer, &ber_sockbuf_io_tcp, LBER_SBIOD_LEVEL_PROVIDER, &ends[0]);
    BerElement* message = ber_alloc_t(LBER_USE_DER);
    ber_printf(message, "{i}", 1);
    errno = 0;
    const int flushed = ber_flush2(socketBuffer, message, LBER_FLUSH_FREE_ALWAYS);
    const int error = flushed != 0 ? errno : 0;
    ber_sockbuf_free(socketBuffer);  // closes the socket
    return error;
}

// A write to a connection that the server has closed fails with EPIPE and
// raises no SIGPIPE once the module's layer is on it, whatever the program
// set up for the signal; liblber's layer alone raises it. The program's own
// writes raise it still.
TEST(WriteWithoutSigpipe, FailsWithoutTheSignalAndLeavesTheProgramsWritesAsTheyWere)
{
    struct sigaction counting {};
    counting.sa_handler = CountSigpipe;
    sigemptyset(&counting.sa_mask);
    struct sigaction previousAction {};
    ASSERT_EQ(sigaction(SIGPIPE, &counting, &previousAction), 0);

    struct Case {
        const char* what;
        bool quiet;
        int delivered;
    };
    const Case cases[] = {
        {"liblber's layer alone", false, 1},
        {"the module's layer above it", true, 0},
    };
    for (const Case& connection : cases) {
        SCOPED_TRACE(connection.what);
        sigpipesDelivered = 0;
        EXPECT_EQ(WriteToClosedConnection(connection.quiet), EPIPE);
        EXPECT_EQ(sigpipesDelivered, connection.delivered);
        sigpipesDelivered = 0;
        EXPECT_EQ(WriteToClosedPipe(), EPIPE);
        EXPECT_EQ(sigpipesDelivered, 1);
    }
    sigaction(SIGPIPE, &previousAction, nullptr);
}

// Windows' LDAP library reads no DN and no URL into parts: the readings that
// stand in for libldap's there take each text as libldap does, parts and
// refusals alike.
TEST(DistinguishedNames, AreReadAsLibldapReadsThem)
{
    // No row needs an expected result, since libldap's own reading is the measure. Many rows
    // differ by one detail, such as 1.2.3 and 1.02.3, or # with an even and an odd number of
    // digits, so a difference between the readings points to its rule.
    const char* const texts[] = {
        "", "cn=WordPro,ou=Apps,o=Acme", "CN=wordpro, OU=APPS , O=acme", " cn = a , o = b ", "cn=  Word   Pro ,o=Acme",
        "cn=Word\\,Pro,o=Acme", "cn=Word\\2cPro,o=Acme", "cn=\\ lead,o=Acme", "cn=trail\\ ,o=Acme", "cn=a\\\\b",
        "cn=\\#x", "cn=a\\+b+l=Here,o=Acme", "cn=#04024869,o=Acme", "cn=#0402486,o=Acme", "cn=#,o=Acme",
        "cn=#zz", "1.2.3=x", "1.02.3=x", "2.5.4.3=x,o=y", "c-n2=x", "2cn=x", "-cn=x", "cn=", "cn=,o=Acme",
        "cn=a=b", "cn=a;o=b", "cn=a<b", "cn=a>b", "cn=\"q\"", "cn=a\\", "cn=a\\x", "cn=a\\4", "cn=a\\00b",
        "cn=\xc3\xa4pfel", "WordPro", "cn=a,", ",cn=a", "cn=a,,o=b", "cn=a+", "cn=a++l=b", "=a", "cn", "cn =x",
        "cn=a b  ", "cn=a\\20\\20", "oid.2.5.4.3=x", "cn=a,o=b ", "cn=a, o=b", "cn=a ,o=b",
    };
    // Two refusals compare equal, and a refusal never equals a reading, so this checks what is
    // refused as well as the parts.
    for (const char* text : texts)
        EXPECT_EQ(ReadDnText(text), ReadDn(text)) << text;
}

// A listing reads each entry's DN into the room of the one before: the plain
// form split where it stands, any other by the library, each as libldap
// reads it, whatever was read into the room before (more RDNs, fewer, more
// values, a #hex one).
TEST(DistinguishedNames, ReadIntoTheRoomOfTheOneBeforeAsLibldapReadsThem)
{
    std::vector<std::string> texts = {
        "cn=x,ou=Deeper,ou=Deep,ou=Apps,o=Acme", "cn=App1,ou=Apps,o=Acme", "o=Acme", "cn=a+sn=b,o=Acme", "cn=App2,o=Acme",
        "cn=#04024869,o=Acme", "cn=Word Pro,o=Acme", "cn=Word  Pro,o=Acme", "cn= lead,o=Acme", "cn=trail ,o=Acme",
        "CN=WordPro,OU=Apps,O=Acme", "c-n2=x", "cn=a,", "cn=,o=Acme", "", "cn", "2.5.4.3=x,o=y", "cn=\xc3\xa4pfel,o=Acme",
        "cn=Smith\\, John,o=Acme", "cn=a\\b,o=Acme",
    };
    for (char c = ' '; c <= '~'; ++c) {
        texts.push_back(std::string("cn=a") + c + "b,o=Acme");
        texts.push_back(std::string("cn=") + c + ",o=Acme");
    }
    DistinguishedName room;
    for (const std::string& text : texts) {
        const std::optional<DistinguishedName> expected = ReadDn(text);
        EXPECT_EQ(ReadDnInto(text, room), expected.has_value()) << text;
        if (expected) {
            EXPECT_EQ(room, *expected) << text;
        }
    }
}

// A text that libldap refuses is no DN, though the project's own reading
// takes it, and never taken for memory that ran out (a fuzzer's find).
TEST(DistinguishedNames, ThatLibldapRefusesAreNoneWhereThereIsMemory)
{
    // The literal is split before the 7 because \0 followed by 7 would be read as one octal
    // escape. The length, 14, keeps the zero bytes: 3 characters, 3 zeros and 8 more bytes.
    const std::string texts[] = {std::string("o=#\0\0\0" "7..\\0Me\xff", 14)};
    for (const std::string& text : texts) {
        std::optional<DistinguishedName> read;
        // The result is declared outside so that it can still be checked after the macro. An
        // exception here would mean that the refusal was taken for a failed allocation.
        EXPECT_NO_THROW(read = ReadDn(text));
        EXPECT_FALSE(read.has_value());
    }
}

TEST(LdapUrls, AreReadAsLibldapReadsThem)
{
    const char* const urls[] = {
        "ldap://127.0.0.1:3890/o=Acme", "LDAPS://127.0.0.1/", "ldap://[::1]:389", "ldap:///o=Acme", "ldap://h/o=A%5C%2CB%20C",
        "ldap://h:1/", "ldap://[::1]:65535/", "ldap://h:0/", "ldap://h:-1/", "ldap://h:99999999999/o=Acme",
        "ldap://h:notaport/", "ldap://h:/", "ldap://h", "ldap://", "ldap://h/o=A%zzB", "ldap://h/o=A%4", "ldap://h%41/", "ldap://h%zz/", "ldap://h%4",
        "ldap://[::1/", "ldap://[::1]x/", "ldapi://%2Frun%2Fldapi/o=Acme", "ldap://h/o=Acme?cn", "ldap://h/o=%3F",
    };
    for (const char* url : urls)
        EXPECT_EQ(ReadLdapUrlText(url), ReadLdapUrl(url)) << url;
}

// Each test starts with none of nwclient's LDAP settings.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings of the shell that runs the tests would otherwise bind as a user or change the
        // transport in tests that expect neither.
        for (const char* name : {kUserSetting, kPasswordFileSetting, kTlsSetting})
            unsetenv(name);
        // The process number keeps test programs that run at the same time out of each other's
        // password file.
        directory_ = std::filesystem::path(::testing::TempDir()) / ("kavorine-settings-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override
    {
        // Cleared again at the end, because the environment belongs to the whole process and would
        // reach the tests that follow.
        for (const char* name : {kUserSetting, kPasswordFileSetting, kTlsSetting})
            unsetenv(name);
        std::filesystem::remove_all(directory_);
    }

    // Writes the text as the test's one password file and gives its path. Each call replaces the
    // file before it, so a test must be done with the first text when it asks for the next.
    std::string PasswordFile(const std::string& text, mode_t mode)
    {
        const std::filesystem::path path = directory_ / "password";
        // The stream is a temporary and closes at the end of the statement, so the bytes are in
        // the file before it is read. Binary mode keeps CR LF and zero bytes as they are.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        // Set explicitly, since the mode of a new file depends on the umask and an existing file
        // keeps the mode of the row before.
        chmod(path.c_str(), mode);
        return path.string();
    }

    std::filesystem::path directory_;
};

TEST_F(Settings, TheUrlNamesServerTransportAndContext)
{
    struct Case {
        const char* url;
        const char* server;
        Transport transport;
        const char* baseDn;
    };
    const Case cases[] = {
        {"ldap://127.0.0.1:3890/o=Acme", "ldap://127.0.0.1:3890", Transport::StartTls, "o=Acme"},
        {"LDAPS://127.0.0.1/", "LDAPS://127.0.0.1", Transport::Tls, ""},
        {"ldap://[::1]:389", "ldap://[::1]:389", Transport::StartTls, ""},
        {"ldapi://%2Frun%2Fslapd%2Fldapi/ou=Apps,o=Acme", "ldapi://%2Frun%2Fslapd%2Fldapi", Transport::Local,
         "ou=Apps,o=Acme"},
        {"ldap:///o=Acme", "", Transport::StartTls, "o=Acme"},
        {"ldap://h/o=A%5C%2CB%20C", "ldap://h", Transport::StartTls, "o=A\\,B C"},
        {"ldap://h:1/", "ldap://h:1", Transport::StartTls, ""},
        {"ldap://[::1]:65535/", "ldap://[::1]:65535", Transport::StartTls, ""},
    };
    for (const Case& url : cases) {
        SCOPED_TRACE(url.url);
        // Fresh for each row: ReadUrl leaves the port and the server as they are where the URL
        // gives none, so values of the row before would stay.
        LdapSettings settings;
        std::string problem;
        ASSERT_TRUE(ReadLdapSettings(url.url, settings, problem)) << problem;
        EXPECT_EQ(settings.serverUri, url.server);
        EXPECT_EQ(settings.transport, url.transport);
        EXPECT_EQ(settings.baseDn, url.baseDn);
        EXPECT_EQ(settings.bindDn, "");
    }
}

TEST_F(Settings, UrlsThatAreRefused)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ldap://h:notaport/", "tree ldap://h:notaport/: not a well-formed LDAP URL"},
        {"http://h/", "tree http://h/: not a well-formed LDAP URL"},
        {"<ldap://h/>", "tree <ldap://h/>: not a well-formed LDAP URL"},
        {"ldap://h/o=Acme?cn", "tree ldap://h/o=Acme?cn: an LDAP tree URL names a server and a base DN, nothing more"},
        {"ldap://h/o=Acme??sub", "tree ldap://h/o=Acme??sub: an LDAP tree URL names a server and a base DN, nothing more"},
        {"ldap://h/o=Acme??" "?(cn=x)",
         "tree ldap://h/o=Acme??" "?(cn=x): an LDAP tree URL names a server and a base DN, nothing more"},
        {"ldap://h/o=Acme????bindname=cn=x",
         "tree ldap://h/o=Acme????bindname=cn=x: an LDAP tree URL names a server and a base DN, nothing more"},
        {"ldap://h/notadn", "tree ldap://h/notadn: the base DN is not a distinguished name"},
        {"ldap://h:0/", "tree ldap://h:0/: the port is not a number from 1 to 65535"},
        {"ldap://h:65536/", "tree ldap://h:65536/: the port is not a number from 1 to 65535"},
        {"ldaps://h:99999999999/o=Acme", "tree ldaps://h:99999999999/o=Acme: the port is not a number from 1 to 65535"},
        {"ldap://h:-1/", "tree ldap://h:-1/: the port is not a number from 1 to 65535"},
        {"ldap://[::1]:70000/", "tree ldap://[::1]:70000/: the port is not a number from 1 to 65535"},
        {"ldap://h/%00", "tree ldap://h/%00: a zero byte (%00) has no place in an LDAP URL"},
        {"ldap://h/o=A%00B", "tree ldap://h/o=A%00B: a zero byte (%00) has no place in an LDAP URL"},
        {"ldap://h%00x/", "tree ldap://h%00x/: a zero byte (%00) has no place in an LDAP URL"},
        // A server part that names no server is not taken for a URL without one.
        {"ldaps://962CB%7x0.0.1/", "tree ldaps://962CB%7x0.0.1/: the server's name is not well-formed"},
        {"ldap://%zz/", "tree ldap://%zz/: the server's name is not well-formed"},
        {"ldap://:389/", "tree ldap://:389/: the server's name is not well-formed"},
        // User information, which the LDAP library would take for part of
        // the host's name, never shown.
        {"ldap://user@host/", "tree ldap://...@host/: an LDAP tree URL names no user or password (NAME@ or "
                              "NAME:PASSWORD@); NWHOST_USER names the user"},
        {"ldaps://u:secret@host:636/o=Acme", "tree ldaps://...@host:636/o=Acme: an LDAP tree URL names no user or "
                                             "password (NAME@ or NAME:PASSWORD@); NWHOST_USER names the user"},
        {"LDAP://u:p@ss@host/", "tree LDAP://...@host/: an LDAP tree URL names no user or password (NAME@ or "
                                "NAME:PASSWORD@); NWHOST_USER names the user"},
        {"ldap://@host/", "tree ldap://...@host/: an LDAP tree URL names no user or password (NAME@ or "
                          "NAME:PASSWORD@); NWHOST_USER names the user"},
    };
    for (const auto& [url, expected] : cases) {
        LdapSettings settings;
        std::string problem;
        EXPECT_FALSE(ReadLdapSettings(url, settings, problem)) << url;
        EXPECT_EQ(problem, expected);
    }
}

TEST_F(Settings, TlsOffAllowsAnonymousPlainReadsOnly)
{
    LdapSettings plain;
    std::string problem;
    setenv(kTlsSetting, "off", 1);
    ASSERT_TRUE(ReadLdapSettings("ldap://h/", plain, problem)) << problem;
    EXPECT_EQ(plain.transport, Transport::Plain);
    LdapSettings tls;
    ASSERT_TRUE(ReadLdapSettings("ldaps://h/", tls, problem)) << problem;
    EXPECT_EQ(tls.transport, Transport::Tls);

    setenv(kUserSetting, "cn=reader,o=Acme", 1);
    // A file that would be accepted, so that the refusal below can only come from the transport;
    // it comes before the file is opened.
    setenv(kPasswordFileSetting, PasswordFile("secret\n", 0600).c_str(), 1);
    LdapSettings bound;
    EXPECT_FALSE(ReadLdapSettings("ldap://h/", bound, problem));
    EXPECT_EQ(problem, "NWHOST_TLS=off allows anonymous reads only: a password is never sent unprotected");

    // The same user, file and URL now pass, which shows that only the unprotected transport stood
    // in the way.
    setenv(kTlsSetting, "on", 1);
    LdapSettings protectedBind;
    ASSERT_TRUE(ReadLdapSettings("ldap://h/", protectedBind, problem)) << problem;
    EXPECT_EQ(protectedBind.transport, Transport::StartTls);

    // An unknown value is refused and not taken for "on" or "off": someone who writes "no" should
    // not have to guess whether the connection is protected.
    setenv(kTlsSetting, "no", 1);
    LdapSettings unknown;
    EXPECT_FALSE(ReadLdapSettings("ldap://h/", unknown, problem));
    EXPECT_EQ(problem, "NWHOST_TLS takes \"on\" or \"off\"");
}

TEST_F(Settings, UserAndPasswordFile)
{
    std::string problem;
    setenv(kUserSetting, ".CN=Reader.O=Acme", 1);
    // The line feed ends the password and the CR before it is dropped, which leaves the 11 bytes
    // "s3cret pass" with the space inside kept. The second line is not part of it.
    setenv(kPasswordFileSetting, PasswordFile("s3cret pass\r\nsecond line\n", 0600).c_str(), 1);
    LdapSettings nds;
    ASSERT_TRUE(ReadLdapSettings("ldap://h/o=Acme", nds, problem)) << problem;
    EXPECT_EQ(nds.bindDn, "cn=Reader,o=Acme");
    EXPECT_EQ(nds.password.text(), "s3cret pass");

    // Without a leading dot the name is completed by the URL's base DN, just as the name of an
    // object is.
    setenv(kUserSetting, "Reader", 1);
    LdapSettings relative;
    ASSERT_TRUE(ReadLdapSettings("ldap://h/ou=Staff,o=Acme", relative, problem)) << problem;
    EXPECT_EQ(relative.bindDn, "cn=Reader,ou=Staff,o=Acme");

    // A comma makes this an LDAP DN, which is used as written; the URL has no base DN and none is
    // needed.
    setenv(kUserSetting, "cn=Reader,ou=Staff,o=Acme", 1);
    LdapSettings dn;
    ASSERT_TRUE(ReadLdapSettings("ldap://h/", dn, problem)) << problem;
    EXPECT_EQ(dn.bindDn, "cn=Reader,ou=Staff,o=Acme");
}

TEST_F(Settings, CredentialsThatAreRefused)
{
    const std::string path = (directory_ / "password").string();
    struct Case {
        const char* user;
        std::pair<std::string, mode_t> file;
        std::string problem;
    };
    const Case cases[] = {
        {".Reader.Acme", {"secret\n", 0640},
         "password file " + path + ": group or others can read or change it; it must be for its owner only (chmod 600)"},
        {".Reader.Acme", {"secret\n", 0604},
         "password file " + path + ": group or others can read or change it; it must be for its owner only (chmod 600)"},
        {".Reader.Acme", {"\nsecret\n", 0600},
         "password file " + path + ": the first line, the password, is empty"},
        {"Reader..Acme", {"secret\n", 0600},
         "NWHOST_USER: Reader..Acme is neither an NDS name nor an LDAP DN"},
    };
    for (const Case& credentials : cases) {
        SCOPED_TRACE(credentials.problem);
        setenv(kUserSetting, credentials.user, 1);
        setenv(kPasswordFileSetting, PasswordFile(credentials.file.first, credentials.file.second).c_str(), 1);
        LdapSettings settings;
        std::string problem;
        EXPECT_FALSE(ReadLdapSettings("ldaps://h/", settings, problem));
        EXPECT_EQ(problem, credentials.problem);
        EXPECT_EQ(problem.find("secret"), std::string::npos);
    }
    unsetenv(kUserSetting);
    setenv(kPasswordFileSetting, PasswordFile("secret\n", 0600).c_str(), 1);
    LdapSettings settings;
    std::string problem;
    EXPECT_FALSE(ReadLdapSettings("ldaps://h/", settings, problem));
    EXPECT_EQ(problem, "NWHOST_USER and NWHOST_PASSWORD_FILE go together");
}

// The first line is read up to its bound and no further, whatever follows;
// the bound counts the UTF-8 of a UTF-16LE file's password.
TEST_F(Settings, PasswordOfAtMost4096Bytes)
{
    setenv(kUserSetting, "cn=Reader,o=Acme", 1);
    const std::string tooLong = "password file " + (directory_ / "password").string()
                                + ": the first line, the password, is longer than 4096 bytes in UTF-8";
    const std::string longest(4096, 'p');
    // 4096 bytes of UTF-8 from UTF-16LE: three for each euro sign, four for
    // each clef (a surrogate pair).
    std::string euros;
    // Each clef takes two UTF-16 units but four bytes of UTF-8, so 1024 of them make 4096 bytes
    // out of 2048 units; counting units or characters would give another bound.
    std::string clefs;
    for (int count = 0; count < 1365; ++count)
        euros += "\xE2\x82\xAC";
    for (int count = 0; count < 1024; ++count)
        clefs += "\xF0\x9D\x84\x9E";
    std::u16string wideClefs;
    for (int count = 0; count < 1024; ++count)
        wideClefs += u"\U0001D11E";
    struct Case {
        const char* what;
        std::string text;
        std::string password;  // empty: refused
    };
    // The rows lie on both sides of the bound. 1365 euro signs are 4095 bytes, so one letter more
    // fits and two do not. The 8198 bytes are a mark of 2, 4096 letters of 2 each and a CR LF of
    // 4: the file may be far longer than the password's bound. Neither line end nor byte order
    // mark counts, and both files of 16 MiB have no line end to stop at.
    const Case cases[] = {
        {"4096 bytes, a line end", longest + "\nsecond line\n", longest},
        {"4096 bytes, CR LF", longest + "\r\n", longest},
        {"4096 bytes, the end of the file", longest, longest},
        {"4097 bytes, a line end", std::string(4097, 'p') + "\n", ""},
        {"4097 bytes, the end of the file", std::string(4097, 'p'), ""},
        {"16 MiB without a line end", std::string(std::size_t{16} << 20, 'p'), ""},
        {"4096 bytes after the byte order mark of UTF-8, CR LF", "\xEF\xBB\xBF" + longest + "\r\n", longest},
        {"UTF-16LE, 4096 letters, CR LF: 8198 bytes", Utf16LeFile(std::u16string(4096, u'p') + u"\r\n"), longest},
        {"UTF-16LE, 4096 letters, the end of the file", Utf16LeFile(std::u16string(4096, u'p')), longest},
        {"UTF-16LE, 4097 letters", Utf16LeFile(std::u16string(4097, u'p') + u"\n"), ""},
        {"UTF-16LE, 1365 euro signs and a letter", Utf16LeFile(std::u16string(1365, u'\u20AC') + u"p\n"), euros + "p"},
        {"UTF-16LE, 1365 euro signs and two letters", Utf16LeFile(std::u16string(1365, u'\u20AC') + u"pp\n"), ""},
        {"UTF-16LE, 1024 clefs", Utf16LeFile(wideClefs + u"\r\n"), clefs},
        {"UTF-16LE, 1024 clefs and a letter", Utf16LeFile(wideClefs + u"p\r\n"), ""},
        {"UTF-16LE, 16 MiB without a line end", Utf16LeFile(std::u16string(std::size_t{8} << 20, u'p')), ""},
    };
    for (const Case& file : cases) {
        SCOPED_TRACE(file.what);
        setenv(kPasswordFileSetting, PasswordFile(file.text, 0600).c_str(), 1);
        LdapSettings settings;
        std::string problem;
        // An empty password in the row means that a refusal is expected, so success and the column
        // have to agree before either text is compared.
        EXPECT_EQ(ReadLdapSettings("ldaps://h/", settings, problem), !file.password.empty());
        if (!file.password.empty())
            EXPECT_EQ(settings.password.text(), file.password);
        else
            EXPECT_EQ(problem, tooLong);
    }
}

// The flags of the mapping that holds `address`, as /proc/self/smaps gives
// them ("rd wr mr mw me dd ..."); empty when none holds it.
std::string FlagsOfMappingAt(const void* address)
{
    std::ifstream smaps("/proc/self/smaps");
    const auto where = reinterpret_cast<std::uintptr_t>(address);
    bool holds = false;
    // Each mapping begins with a line "start-end ..." in hexadecimal, followed by lines of detail,
    // among them VmFlags. The flag set by the last such first line therefore tells whether the
    // VmFlags line at hand belongs to the address.
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        // A detail line may begin with a letter that is also a hexadecimal digit, so the dash is
        // checked as well. The end lies outside the mapping. The flags are returned with a space
        // on either side, so that a search for " dd " finds the whole flag wherever it stands.
        if (std::istringstream(line) >> std::hex >> start >> dash >> end && dash == '-')
            holds = start <= where && where < end;
        else if (holds && line.starts_with("VmFlags:"))
            return line.substr(8) + " ";
    }
    return "";
}

// A core dump of the process holds no password, and it is wiped after use.
TEST_F(Settings, PasswordIsKeptOutOfCoreDumps)
{
    setenv(kUserSetting, "cn=Reader,o=Acme", 1);
    setenv(kPasswordFileSetting, PasswordFile("secret\n", 0600).c_str(), 1);
    LdapSettings settings;
    std::string problem;
    ASSERT_TRUE(ReadLdapSettings("ldaps://h/", settings, problem)) << problem;
    // Taken before the wipe, after which the password's text is empty and no longer leads to the
    // bytes.
    const char* const text = settings.password.text().data();
    // The flag dd marks a mapping that the kernel leaves out of core dumps.
    EXPECT_NE(FlagsOfMappingAt(text).find(" dd "), std::string::npos) << FlagsOfMappingAt(text);
    settings.password.Wipe();
    EXPECT_EQ(settings.password.text(), "");
    // Looks at the six bytes where "secret" stood, since an empty text alone would not show that
    // they were overwritten. This relies on Wipe leaving the pages mapped.
    EXPECT_EQ(std::string_view(text, 6), std::string_view("\0\0\0\0\0\0", 6));
}

// As ssh takes its key files: the file of the user who runs the program, or
// root's; any other owner could change the password behind the user's back.
TEST_F(Settings, PasswordFileOfAnotherUserIsRefused)
{
    // Elsewhere the change of owner below would fail, so the test is skipped and not reported as
    // broken.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    setenv(kUserSetting, "cn=Reader,o=Acme", 1);
    // With mode 0600 the permissions are in order, and root can open the file whoever owns it, so
    // only the check of the owner is left to refuse it.
    const std::string path = PasswordFile("secret\n", 0600);
    setenv(kPasswordFileSetting, path.c_str(), 1);
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    LdapSettings settings;
    std::string problem;
    EXPECT_FALSE(ReadLdapSettings("ldaps://h/", settings, problem));
    EXPECT_EQ(problem, "password file " + path + ": owned by another user (uid 65534); it must be the file of the "
                       "user who runs the program, or root's");
}

}  // namespace
