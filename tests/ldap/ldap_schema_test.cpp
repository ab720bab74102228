// The LDAP names that nwclient reads by, from the schema of an eDirectory:
// asked for by the names that its subschema publishes for the NDS names, the
// subschema read once a connection; the notes in the Binary syntax, with or
// without ";binary" on what the server sends; a schema that is refused, or
// that names nothing that can be asked for, leaves the rule's names; one at
// odds with itself over nwclient's names ends the read with a status and one
// line. Against the eDirectory-like private slapd, and the stand-in server
// (anonymous, NWHOST_TLS=off) for what slapd never publishes.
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
const std::string kDone = SearchResultDone(kResultSuccess);

// The root DSE of an eDirectory, as the stand-in gives it: an extension
// under Novell's arc, and the subschema entry that it names.
std::vector<std::string> EDirectoryRootDse()
{
    return {SearchResultEntry("", {{"subschemaSubentry", {"cn=schema"}},
                                   {"supportedExtension", {"1.3.6.1.4.1.1466.20037", "2.16.840.1.113719.1.27.100.31"}}}),
            kDone};
}

// The answer to the search of that subschema entry, with these attributeTypes.
ScriptStep SubschemaAnswer(const std::vector<std::string>& attributeTypes)
{
    return Answer({SearchResultEntry("cn=schema", {{"attributeTypes", attributeTypes}}), kDone});
}

// App:Administrator Notes as eDirectory publishes a stream attribute: the
// Binary syntax, single-valued (its LDAP name is the test's).
const std::string kNotesInTheBinarySyntax =
    "( 2.16.840.1.113719.1.114.4.1.5 NAME 'kavNotes' SYNTAX 1.3.6.1.4.1.1466.115.121.1.5 SINGLE-VALUE "
    "X-NDS_NAME 'App:Administrator Notes' X-NDS_NONREMOVABLE '1' )";

using LdapSchema = LdapProgramTest;

TEST_F(LdapSchema, NotesInTheBinarySyntaxWithOrWithoutTheBinaryOption)
{
    // Longer than one step of the stream's reads, with bytes that are no text.
    std::string notes = "Bytes \xff\xfe that are no text.\r\n";
    for (int line = 1; notes.size() < 3 * 4096 + 10; ++line)
        notes += "Line " + std::to_string(line) + " of the notes.\r\n";
    for (const char* given : {"kavNotes;binary", "kavNotes", "KAVNOTES;Binary"}) {
        SCOPED_TRACE(given);
        ScriptedLdapServer server({SubschemaAnswer({kNotesInTheBinarySyntax}),
                                   Answer({SearchResultEntry(kDn, {{given, {notes}}}), kDone})},
                                  std::nullopt, EDirectoryRootDse());
        LdapRun run{{kObject, "/A"}, server.Url()};
        run.tlsOff = true;
        ExpectRun(RunAgainstLdap(run, Directory()), "\n" + kObject + ",Admin," + notes, 0);
        EXPECT_EQ(server.ReceivedOperations(), (std::vector<int>{kSearchRequest, kSearchRequest, kUnbindRequest}));
    }
}

// What a schema of the stand-in makes of a read of the caption, whose entry
// holds the value under the name that the schema gives (kavTitle) and a
// decoy under the rule's.
struct SchemaCase {
    const char* what;
    ScriptStep subschema;  // the answer to the search of the subschema entry
    std::string output;
    int status = 0;
    std::string words = {};  // of the client's line; none when empty
};

TEST_F(LdapSchema, WhatTheSchemaGivesTheRead)
{
    const std::string title = "( 1.1 NAME 'kavTitle' X-NDS_NAME 'App:Caption' )";
    const std::string byTheSchema = "\n" + kObject + ",Title,Word Processor";
    const std::string byTheRule = "\n" + kObject + ",Title,Decoy";
    const std::string failed = "\nError! " + kObject + "- NWDSRead returned -635.";
    const SchemaCase cases[] = {
        {"the schema's name", SubschemaAnswer({title}), byTheSchema},
        {"an X-NDS_NAME of 10 MB beside it",
         SubschemaAnswer({"( 1.2 NAME 'huge' X-NDS_NAME '" + std::string(10 * 1024 * 1024, 'n') + "' )", title}),
         byTheSchema},
        {"a line that cannot be read beside it", SubschemaAnswer({"( 1.2 NAME 'broken' X-NDS_NAME 'App:", title}),
         byTheSchema},
        {"a schema refused to the user: the rule's names",
         Answer({SearchResultDone(50, "no read access to the schema")}), byTheRule},
        {"a DN in place of a name: the rule's names",
         SubschemaAnswer({"( 1.1 NAME 'cn=Admin,o=Acme' X-NDS_NAME 'App:Caption' )"}), byTheRule},
        {"the schema's name given to two NDS names",
         SubschemaAnswer({title, "( 1.2 NAME 'kavTitle' X-NDS_NAME 'App:Description' )"}), failed, 1,
         "search of cn=schema: the schema gives the LDAP name kavTitle to both 'App:Caption' and 'App:Description'"},
        {"one NDS name given two names",
         SubschemaAnswer({title, "( 1.2 NAME 'kavCaption' X-NDS_NAME 'App:Caption' )"}), failed, 1,
         "search of cn=schema: the schema gives 'App:Caption' the LDAP names kavTitle and kavCaption"},
    };
    for (const SchemaCase& read : cases) {
        SCOPED_TRACE(read.what);
        ScriptedLdapServer server(
            {read.subschema,
             Answer({SearchResultEntry(kDn, {{"kavTitle", {"Word Processor"}}, {"appCaption", {"Decoy"}}}), kDone})},
            std::nullopt, EDirectoryRootDse());
        LdapRun run{{kObject, "/T"}, server.Url()};
        run.tlsOff = true;
        ExpectRun(RunAgainstLdap(run, Directory()), read.output, read.status,
                  read.words.empty() ? "" : ClientErrorLine(server.Url(), read.words));
    }
}

// A server whose root DSE shows no eDirectory is read by the rule's names,
// its schema not asked for: the object's search is the only one that the
// script answers.
TEST_F(LdapSchema, AServerThatIsNotEDirectoryIsReadByTheRule)
{
    ScriptedLdapServer server(
        {Answer({SearchResultEntry(kDn, {{"kavTitle", {"Word Processor"}}, {"appCaption", {"Decoy"}}}), kDone})},
        std::nullopt,
        std::vector<std::string>{SearchResultEntry("", {{"subschemaSubentry", {"cn=Subschema"}},
                                                        {"supportedExtension", {"1.3.6.1.4.1.1466.20037"}}}),
                                 kDone});
    LdapRun run{{kObject, "/T"}, server.Url()};
    run.tlsOff = true;
    ExpectRun(RunAgainstLdap(run, Directory()), "\n" + kObject + ",Title,Decoy", 0);
    EXPECT_EQ(server.ReceivedOperations(), (std::vector<int>{kSearchRequest, kUnbindRequest}));
}

// Against the eDirectory-like slapd: a list of names makes one connection,
// reads its root DSE and subschema once, and asks for each object's values
// by the schema's names alone, the notes without ";binary"; none of the
// decoy's values is reported.
TEST_F(LdapSchema, TheSchemaIsReadOncePerConnection)
{
    schema_ = ServerSchema::EDirectory;
    LoadTree(R"(".CN=WordPro.OU=Apps.O=Acme": {"App:Caption": "Word Processor", "App:Administrator Notes": "N1"},
".CN=Calc.OU=Apps.O=Acme": {"App:Caption": "Calculator", "App:Icon Order": 2})");
    const PrivateSlapd& server = Server();
    LdapRun run = BoundRun({"-", "/A", "/T", "/I"});
    run.standardInput = ".CN=WordPro.OU=Apps.O=Acme\n.CN=Calc.OU=Apps.O=Acme\n";
    const std::size_t logSize = server.LogSize();
    const ProcessResult result = RunAgainstLdap(run, Directory());
    const std::string log = server.LogSince(logSize);
    ExpectRun(result,
              "\n.CN=WordPro.OU=Apps.O=Acme,Admin,N1,Icon,None,Title,Word Processor"
              "\n.CN=Calc.OU=Apps.O=Acme,Admin,None,Icon,2,Title,Calculator",
              0);
    EXPECT_EQ(Occurrences(log, " ACCEPT "), 1u) << log;
    EXPECT_EQ(Occurrences(log, " SRCH base=\"\" scope=0 "), 1u) << log;
    EXPECT_EQ(Occurrences(log, " SRCH base=\"cn=Subschema\" scope=0 "), 1u) << log;
    EXPECT_EQ(Occurrences(log, " SRCH attr=kavNotes kavTitle kavIconOrder\n"), 2u) << log;
}

}  // namespace
