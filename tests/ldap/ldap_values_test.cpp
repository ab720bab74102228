// Values at their sizes over LDAP: notes across the 4096-byte read steps with
// CR LF and zero bytes, notes of megabytes, results larger than one read
// holds, and a value larger than the result capacity. Each tree is also read
// from its tree file: the program prints the same bytes from both. Values
// with a language tag, which slapd keeps beside the attribute's own, are not
// the attribute's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ldap/ldap_program_test.h"

namespace {

class LdapValues : public LdapProgramTest {
protected:
    // The program run against the tree file itself, as the end-to-end tests run it.
    ProcessResult RunOnTreeFile(const std::vector<std::string>& arguments, const std::string& tree)
    {
        LdapRun run{arguments, tree};
        return RunAgainstLdap(run, Directory());
    }

    // The same bytes, status and standard error from the tree file and over LDAP.
    void ExpectSameRuns(const std::vector<std::string>& arguments, const std::string& tree, const std::string& output,
                        int status)
    {
        ExpectRun(RunOnTreeFile(arguments, tree), output, status);
        ExpectRun(Run(arguments, tree), output, status);
    }
};

std::string NotesOfBytes(std::size_t bytes)
{
    std::string notes;
    for (int line = 1; notes.size() < bytes; ++line)
        notes += "Line " + std::to_string(line) + " of the administrator notes.\r\n";
    notes.resize(bytes);
    return notes;
}

TEST_F(LdapValues, NotesWithZeroBytesAcrossTheReadSteps)
{
    // The report shows the notes up to their first zero byte.
    const std::string beforeZero = NotesOfBytes(3 * 4096 + 10);
    const std::string notes = beforeZero + std::string(1, '\0') + "After the zero.\r\n" + std::string(2, '\0');
    const std::string tree =
        WriteTree(R"(".CN=App1.OU=OU.O=O": {"App:Administrator Notes": )" + JsonString(notes) + "}");
    ExpectSameRuns({".App1.OU.O", "/A"}, tree, "\n.App1.OU.O,Admin," + beforeZero, 0);
}

TEST_F(LdapValues, NotesOfMegabytes)
{
    for (std::size_t mebibytes : {1, 16}) {
        SCOPED_TRACE(mebibytes);
        const std::string notes = NotesOfBytes(mebibytes << 20);
        const std::string tree = WriteTree(R"(".CN=App1.OU=OU.O=O": {"App:Caption": "Notes",
            "App:Administrator Notes": )" + JsonString(notes) + "}");
        ExpectRun(Run({".App1.OU.O", "/A", "/T"}, tree), "\n.App1.OU.O,Admin," + notes + ",Title,Notes", 0);
    }
}

TEST_F(LdapValues, ResultLargerThanOneReadHoldsIsReadOn)
{
    struct Field {
        const char* attribute;
        const char* label;
        char fill;
    };
    // In report order; seven values of 1000 bytes, more than the 4096 bytes of one read result.
    const Field fields[] = {
        {"App:Description", "Descript", 'D'}, {"App:GUID", "GUID", 'G'},          {"App:Path", "Path", 'P'},
        {"App:Parameters", "Par", 'Q'},       {"App:Caption", "Title", 'T'},      {"App:Version String", "Ver", 'V'},
        {"App:Working Directory", "Work", 'W'},
    };
    std::string object = R"(".CN=App1.OU=OU.O=O": {)";
    std::string report = "\n.App1.OU.O";
    for (const Field& field : fields) {
        const std::string value(1000, field.fill);
        object += std::string(field.fill == 'D' ? "" : ", ") + JsonString(field.attribute) + ": " + JsonString(value);
        report += std::string(",") + field.label + "," + value;
    }
    const std::string tree = WriteTree(object + "}");
    ExpectSameRuns({".App1.OU.O", "/W", "/V", "/T", "/Q", "/P", "/G", "/D"}, tree, report, 0);
}

TEST_F(LdapValues, ValueLargerThanTheResultCapacity)
{
    const std::string tree =
        WriteTree(R"(".CN=App1.OU=OU.O=O": {"App:Caption": )" + JsonString(std::string(5000, 'C')) + "}");
    const std::vector<std::string> arguments{".App1.OU.O", "/T"};
    const std::string output = "\nError! .App1.OU.O- NWDSRead returned -649.";
    ExpectRun(RunOnTreeFile(arguments, tree), output, 1);
    const ProcessResult result = Run(arguments, tree);
    EXPECT_EQ(result.standardOutput, output);
    EXPECT_EQ(result.exitStatus, 1);
}

TEST_F(LdapValues, LanguageTaggedValuesAreNotTheAttributesOwn)
{
    LoadTree(R"(".CN=WordPro.OU=Apps.O=Acme": {"App:Caption": "Word Processor"},
        ".CN=Calc.OU=Apps.O=Acme": {"App:Version String": "1.0"})");
    SharedServer().Modify(WriteFile("dn: cn=Calc,ou=Apps,o=Acme\nchangetype: modify\nadd: appCaption;lang-de\n"
                                    "appCaption;lang-de: Rechner\n\n"
                                    "dn: cn=WordPro,ou=Apps,o=Acme\nchangetype: modify\nadd: appCaption;lang-de\n"
                                    "appCaption;lang-de: Textverarbeitung\n"));
    struct Case {
        std::vector<std::string> arguments;
        std::string report;
    };
    const Case cases[] = {
        {{".CN=Calc.OU=Apps.O=Acme", "/T", "/V"}, "\n.CN=Calc.OU=Apps.O=Acme,Title,None,Ver,1.0"},
        {{".CN=WordPro.OU=Apps.O=Acme", "/T"}, "\n.CN=WordPro.OU=Apps.O=Acme,Title,Word Processor"},
    };
    for (const Case& read : cases) {
        SCOPED_TRACE(read.arguments.front());
        ExpectRun(RunAgainstLdap(BoundRun(read.arguments), Directory()), read.report, 0);
    }
}

}  // namespace
