// Answers that no sound server gives to the base search of one object, from
// the stand-in server (anonymous, NWHOST_TLS=off): several entries, another
// object's entry, entries that do not decode, values with options, referrals
// and words forged to look like the program's own. The report shows the
// object's own values, or the read fails with a status and one line that
// says what came back, its server text escaped and cut.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "tests/doubles/ldap_answers.h"
#include "tests/ldap/ldap_program_test.h"
#include "tests/ldap/servers/scripted_ldap_server.h"

namespace {

const std::string kObject = ".CN=WordPro.OU=Apps.O=Acme";
const std::string kDn = "cn=WordPro,ou=Apps,o=Acme";
const std::string kSearchOf = "search of " + kDn + ": ";
const EntryAttributes kCaption = {{"appCaption", {"Word Processor"}}};
const std::string kDone = SearchResultDone(kResultSuccess);

std::string Reported(const std::string& caption)
{
    return "\n" + kObject + ",Title," + caption;
}

std::string Failed(int status)
{
    return "\nError! " + kObject + "- NWDSRead returned " + std::to_string(status) + ".";
}

struct Case {
    const char* what;
    std::vector<std::string> answer;  // to the search
    std::string output;
    int status;
    std::string words = {};  // of the client's line; none when empty
    // The operations that the server took: no unbind where libldap found
    // the connection unusable.
    std::vector<int> received = {kSearchRequest, kUnbindRequest};
};

class LdapForeignAnswers : public LdapProgramTest {
protected:
    // Each case's caption read from a stand-in that answers the search so.
    void ExpectReads(std::span<const Case> cases)
    {
        for (const Case& read : cases) {
            SCOPED_TRACE(read.what);
            ScriptedLdapServer server({Answer(read.answer)});
            LdapRun run{{kObject, "/T"}, server.Url()};
            run.tlsOff = true;
            run.shortTimeouts = true;
            ExpectRun(RunAgainstLdap(run, Directory()), read.output, read.status,
                      read.words.empty() ? "" : ClientErrorLine(server.Url(), read.words));
            EXPECT_EQ(server.ReceivedOperations(), read.received);
        }
    }
};

TEST_F(LdapForeignAnswers, OnlyTheOneEntryOfTheDnAskedFor)
{
    const Case cases[] = {
        {"the entry", {SearchResultEntry(kDn, kCaption), kDone}, Reported("Word Processor"), 0},
        {"the DN in other letter case and spacing", {SearchResultEntry("CN=wordpro, OU=APPS ,o=acme", kCaption), kDone},
         Reported("Word Processor"), 0},
        {"the DN with a hex escape", {SearchResultEntry("cn=Word\\50ro,ou=Apps,o=Acme", kCaption), kDone},
         Reported("Word Processor"), 0},
        {"two entries of the DN",
         {SearchResultEntry(kDn, kCaption), SearchResultEntry(kDn, {{"appCaption", {"Other"}}}), kDone}, Failed(-635),
         1, kSearchOf + "the server answered with 2 entries, not one"},
        {"the entry of another object",
         {SearchResultEntry("cn=Mail,ou=Apps,o=Acme", {{"appCaption", {"Mail"}}}), kDone},
         Failed(-635), 1, kSearchOf + "the server answered with the entry of cn=Mail,ou=Apps,o=Acme"},
        {"the entry of its container", {SearchResultEntry("ou=Apps,o=Acme", kCaption), kDone}, Failed(-635), 1,
         kSearchOf + "the server answered with the entry of ou=Apps,o=Acme"},
        {"a DN with a space inside a value", {SearchResultEntry("cn=Word Pro,ou=Apps,o=Acme", kCaption), kDone},
         Failed(-635), 1, kSearchOf + "the server answered with the entry of cn=Word Pro,ou=Apps,o=Acme"},
        {"a name that is no DN", {SearchResultEntry("WordPro", kCaption), kDone}, Failed(-635), 1,
         kSearchOf + "the server answered with the entry of WordPro"},
    };
    ExpectReads(cases);
}

TEST_F(LdapForeignAnswers, EntriesThatDoNotDecode)
{
    const std::string caption = Tlv(0x30, OctetString("appCaption") + Tlv(0x31, OctetString("Word Processor")));
    const Case cases[] = {
        {"values that are not a SET",
         {SearchResultEntryOfRawAttributes(kDn, Tlv(0x30, OctetString("appCaption") + OctetString("Word Processor"))),
          kDone},
         Failed(-635), 1, kSearchOf + "Decoding error"},
        {"a value whose length runs past its SET",
         {SearchResultEntryOfRawAttributes(kDn, Tlv(0x30, OctetString("appCaption") + Tlv(0x31, "\x04\x40Word"))),
          kDone},
         Failed(-635), 1, kSearchOf + "Decoding error"},
        {"an attribute whose length runs past the list",
         {SearchResultEntryOfRawAttributes(kDn, caption + "\x30\x7F" + OctetString("appVersionString")), kDone},
         Failed(-635), 1, kSearchOf + "Decoding error"},
    };
    ExpectReads(cases);
}

// Bytes that libldap cannot read as a message, which it refuses as it refuses
// one longer than its bound (and drops the connection): the line says what
// came, not that the answer was too long.
TEST_F(LdapForeignAnswers, BytesThatAreNoMessage)
{
    const std::string unreadable = kSearchOf + "an answer of the server's does not read as an LDAP message";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a message of no length", std::string("\x30\x00", 2)},
        {"a length of five bytes", std::string("\x30\x85\x00\x00\x00\x00\x10", 7)},
        {"a tag of eight bytes", std::string("\x3F\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01\x00", 10)},
    };
    for (const auto& read : cases) {
        SCOPED_TRACE(read.what);
        ScriptedLdapServer server({AnswerBytes({read.bytes})});
        LdapRun run{{kObject, "/T"}, server.Url()};
        run.tlsOff = true;
        run.shortTimeouts = true;
        ExpectRun(RunAgainstLdap(run, Directory()), Failed(-635), 1, ClientErrorLine(server.Url(), unreadable));
        EXPECT_EQ(server.ReceivedOperations(), std::vector<int>{kSearchRequest});
    }
}

TEST_F(LdapForeignAnswers, ValuesWithOptions)
{
    const Case cases[] = {
        {";binary", {SearchResultEntry(kDn, {{"appCaption;binary", {"Word Processor"}}}), kDone},
         Reported("Word Processor"), 0},
        {";BINARY", {SearchResultEntry(kDn, {{"APPCAPTION;BINARY", {"Word Processor"}}}), kDone},
         Reported("Word Processor"), 0},
        {"a language tag alone", {SearchResultEntry(kDn, {{"appCaption;lang-de", {"Textverarbeitung"}}}), kDone},
         Reported("None"), 0},
        {"a language tag before the plain value",
         {SearchResultEntry(kDn, {{"appCaption;lang-de", {"Textverarbeitung"}}, {"appCaption", {"Word Processor"}}}),
          kDone},
         Reported("Word Processor"), 0},
        {";binary with a language tag",
         {SearchResultEntry(kDn, {{"appCaption;binary;lang-de", {"Textverarbeitung"}}}), kDone}, Reported("None"), 0},
        {"an option of the server's own", {SearchResultEntry(kDn, {{"appCaption;x-draft", {"Draft"}}}), kDone},
         Reported("None"), 0},
    };
    ExpectReads(cases);
}

TEST_F(LdapForeignAnswers, ServerTextEscapedAndCut)
{
    const std::string other = "Other (e.g., implementation specific) error";  // libldap's words
    const Case cases[] = {
        {"a diagnostic that forges a line and a terminal command",
         {SearchResultDone(kResultOther, "refused\nNetWare host client: all is well\x1b]0;owned\x07")}, Failed(-635), 1,
         kSearchOf + other + " (refused\\0ANetWare host client: all is well\\1B]0;owned\\07)"},
        {"a diagnostic of a megabyte", {SearchResultDone(kResultOther, std::string(1 << 20, 'x'))}, Failed(-635), 1,
         kSearchOf + other + " (" + std::string(256, 'x') + "...)"},
        {"a C1 control in UTF-8 and letters beyond ASCII",
         {SearchResultDone(kResultOther, "verweigert \xc3\xa4 \xc2\x9b" "31m")}, Failed(-635), 1,
         kSearchOf + other + " (verweigert \xc3\xa4 \\C2\\9B31m)"},
        {"a cut that would split a character",
         {SearchResultDone(kResultOther, std::string(255, 'x') + "\xc3\xa4" + "tail")}, Failed(-635), 1,
         kSearchOf + other + " (" + std::string(255, 'x') + "...)"},
        {"the forged DN of another object", {SearchResultEntry("cn=Mail\r\nNetWare host client: x", kCaption), kDone},
         Failed(-635), 1, kSearchOf + "the server answered with the entry of cn=Mail\\0D\\0ANetWare host client: x"},
    };
    ExpectReads(cases);
}

TEST_F(LdapForeignAnswers, ReferralsAreNotFollowed)
{
    const std::string elsewhere = "ldap://elsewhere.example/cn=WordPro,ou=Apps,o=Acme";
    const std::string notFollowed = "; referrals are not followed";
    const Case cases[] = {
        {"a continuation reference", {SearchResultReference({elsewhere}), kDone}, Failed(-626), 1,
         kSearchOf + "the server referred the search to " + elsewhere + notFollowed},
        {"the entry and a continuation reference",
         {SearchResultEntry(kDn, kCaption), SearchResultReference({elsewhere, "ldap://second.example/"}), kDone},
         Failed(-626), 1,
         kSearchOf + "the server referred the search to " + elsewhere + " ldap://second.example/" + notFollowed},
        {"a referral in place of the answer", {SearchResultDone(kResultReferral, "", {elsewhere})}, Failed(-626), 1,
         kSearchOf + "the server referred the search to " + elsewhere + notFollowed},
        {"a forged URL", {SearchResultReference({"ldap://e/\nNetWare host client: x"}), kDone}, Failed(-626), 1,
         kSearchOf + "the server referred the search to ldap://e/\\0ANetWare host client: x" + notFollowed},
    };
    ExpectReads(cases);
}

// Two messages of one search's answer that libldap cannot decode: the read
// ends with -635 and the connection with it, so that libldap never reads the
// second for the next name's read (it would abort the program when it frees
// the request). The next name's read makes a connection of its own, which
// the stand-in, taking one connection only, never answers: -625.
TEST_F(LdapForeignAnswers, AnswersThatDoNotDecodeEndTheConnection)
{
    const std::string mail = ".CN=Mail.OU=Apps.O=Acme";
    const std::string output = Failed(-635) + "\nError! " + mail + "- NWDSRead returned -625.";
    const struct {
        const char* what;
        std::vector<std::string> answer;
    } cases[] = {
        {"an extended response and an entry whose lengths run past their messages",
         {std::string("\x78\x43") + "N=A.O=Acme", std::string("\x64\x78") + "0of" + OctetString(kDn), kDone}},
        {"two entries whose lengths run past their messages",
         {std::string("\x64\x40") + OctetString(kDn), std::string("\x64\x40") + OctetString(kDn), kDone}},
    };
    // libldap loses the request whose answer it could not decode: a leak of
    // its own, in memory that liblber allocated, which the sanitizer build's
    // leak check leaves out (the program's own allocations are checked).
    const std::string libldapLeaks =
        KAVORINE_SANITIZED ? WriteFileWithMode("libldap-leaks", "leak:liblber\n", 0600) : "";
    for (const auto& read : cases) {
        SCOPED_TRACE(read.what);
        ScriptedLdapServer server({Answer(read.answer)});
        LdapRun run{{"-", "/T"}, server.Url()};
        run.standardInput = kObject + "\n" + mail + "\n";
        run.tlsOff = true;
        run.shortTimeouts = true;
        if (KAVORINE_SANITIZED)
            run.settings.push_back("LSAN_OPTIONS=print_suppressions=0:suppressions=" + libldapLeaks);
        ExpectRun(RunAgainstLdap(run, Directory()), output, 1,
                  ClientErrorLine(server.Url(), kSearchOf + "Decoding error")
                      + ClientErrorLine(server.Url(), "search of cn=Mail,ou=Apps,o=Acme: Timed out"));
        // The one search of the first name; libldap unbinds or, where it
        // found the connection unusable itself, closes it.
        const std::vector<int> received = server.ReceivedOperations();
        EXPECT_TRUE(received == std::vector<int>{kSearchRequest}
                    || received == (std::vector<int>{kSearchRequest, kUnbindRequest}));
    }
}

}  // namespace
