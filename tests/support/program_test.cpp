/*
 * Holds the expectations that suites share about a command-line program which reports attributes
 * of directory objects: trees of objects, command lines, and the output, errors and exit status
 * that they must give. The fixture's checks write a JSON tree into the test's own directory, start
 * the program on it through Run or RunWithInput, and compare the whole result in ExpectRun.
 * Expected texts written out here pass through Received first, while texts taken from another run
 * are compared as they are. SetUp must have made the directory before any tree is written, and
 * TearDown removes it with all its files.
 */
#include "tests/support/program_test.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <span>

#include "tests/support/usage_screen.h"

// A member of the tree's "objects", not a whole document: WriteTree adds the braces, and some
// tests append more objects after a comma. The backslashes are JSON escapes, so the path reads
// F:\APPS\WP.EXE. App:Parameters has two values, of which the report shows only /r, and the notes
// end with a line end that the report keeps.
const char* const kApp1 = R"(".CN=App1.OU=OU.O=O": {
    "App:Administrator Notes": "First line.\r\nSecond line.\r\n",
    "App:Caption": "Word Processor",
    "App:Description": "Writes letters.",
    "App:GUID": "{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57}",
    "App:Icon Order": 3,
    "App:Path": "F:\\APPS\\WP.EXE",
    "App:Parameters": ["/r", "/safe"],
    "App:Version String": "5.1",
    "App:Working Directory": "F:\\APPS"
})";

// One way for a run to end, with the command lines that lead there and what they must print.
struct RunEnd {
    // Names the row in the trace of a failed check.
    const char* end;
    // The JSON value for the tree's "faults"; empty when the tree is to have none.
    const char* faults;
    std::vector<std::vector<std::string>> commandLines;  // each reaching this end
    // Standard output as written in the table; ExpectEnds passes it through Received before
    // comparing.
    const char* output;
    int status;
    // When set, standard error must hold NoSuchObjectError for this name; when null, it must be
    // empty.
    const char* dn = nullptr;  // of the object that a run at a missing object names
};

// The switches ask for title, path, icon and notes, but the report below lists Admin, Icon, Path,
// Title: its order does not follow the command line.
const std::vector<std::string> kSampleTreeArguments = {".CN=WordPro.OU=Apps.O=Acme", "/T", "/P", "/I", "/A"};
// The notes end with a line end of their own, so the comma before Icon starts a new line.
const char* const kSampleTreeReport =
    "\n.CN=WordPro.OU=Apps.O=Acme,Admin,Installed for the whole office.\r\n"
    "Ask the help desk before changing the path.\r\n,Icon,3,Path,F:\\APPS\\WP.EXE,Title,Word Processor";

namespace {

// The same object with one value of each attribute, the notes without a last line end.
constexpr const char* kApp1OneValueEach = R"(".CN=App1.OU=OU.O=O": {
    "App:Administrator Notes": "First line.\r\nSecond line.",
    "App:Caption": "Word Processor",
    "App:Description": "Writes letters.",
    "App:GUID": "{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57}",
    "App:Icon Order": 3,
    "App:Path": "F:\\APPS\\WP.EXE",
    "App:Parameters": "/r",
    "App:Version String": "5.1",
    "App:Working Directory": "F:\\APPS"
})";

// No argument and each help word, whatever follows it.
const std::vector<std::vector<std::string>> kHelpCommandLines = {
    {}, {"/?"}, {"HELP"}, {"help"}, {"Help", "/G"}, {"Help", "/G", "/X"},
};

// Objects for a tree of their own, the arguments of one run on it, and the report line it must
// print with status 0.
struct ReportExample {
    const char* objects;
    std::vector<std::string> arguments;
    const char* output;
};

// Together the rows pin down the report's rules: fields come in a fixed order whatever the order
// of the switches, a requested attribute that the object lacks prints None, and switches count in
// either letter case. A repeated switch adds no second field: "/w /A /a" gives one Admin and one
// Work.
const ReportExample kWorkedExamples[] = {
    {R"(".CN=App1.OU=OU.O=O": {"App:Caption": "Word Processor", "App:Path": "F:\\APPS\\WP.EXE",
        "App:Icon Order": 3})",
     {".App1.OU.O", "/T", "/P", "/I"},
     "\n.App1.OU.O,Icon,3,Path,F:\\APPS\\WP.EXE,Title,Word Processor"},
    {R"(".CN=App1.OU=OU.O=O": {"App:GUID": "{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57}", "App:Caption": "X"})",
     {".App1.OU.O", "/G", "/I"},
     "\n.App1.OU.O,GUID,{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57},Icon,None"},
    {R"(".CN=App1.OU=OU.O=O": {"App:GUID": "{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57}"})",
     {".App1.OU.O", "/G", "/I"},
     "\n.App1.OU.O,GUID,{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57},Icon,None"},
    {R"(".CN=App1.OU=OU.O=O": {"App:Caption": "Word Processor"})",
     {".App1.OU.O", "/w", "/A", "/a"},
     "\n.App1.OU.O,Admin,None,Work,None"},
    // Attribute names in the tree in any letter case.
    {R"(".CN=App1.OU=OU.O=O": {"app:caption": "Word Processor", "APP:ICON ORDER": 3})",
     {".App1.OU.O", "/T", "/I"},
     "\n.App1.OU.O,Icon,3,Title,Word Processor"},
    // The road of one run: an object with a GUID and an icon order.
    {R"(".CN=App1.OU=OU.O=O": {"App:GUID": "{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57}", "App:Icon Order": 7})",
     {".App1.OU.O", "/G", "/I"},
     "\n.App1.OU.O,GUID,{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57},Icon,7"},
    {R"(".CN=App1.OU=OU.O=O": {"App:GUID": "{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57}", "App:Icon Order": 3})",
     {".App1.OU.O", "/G", "/I"},
     "\n.App1.OU.O,GUID,{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57},Icon,3"},
    // Every switch, in an order of its own: the report keeps its order.
    {kApp1OneValueEach,
     {".App1.OU.O", "/W", "/v", "/T", "/q", "/P", "/i", "/G", "/d", "/A"},
     "\n.App1.OU.O,Admin,First line.\r\nSecond line.,Descript,Writes letters.,"
     "GUID,{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57},Icon,3,Path,F:\\APPS\\WP.EXE,Par,/r,"
     "Title,Word Processor,Ver,5.1,Work,F:\\APPS"},
};

// Each way the run ends, the report's included, on kApp1; the row of the exit
// table first. The usage screen (row 4) has a table of its own; whether a
// value's block can be had (row 13) depends on the machine, so each suite
// runs that end itself.

// The ends that faults scripted in the tree file reach.
const RunEnd kEndsThroughFaults[] = {
    {"1 client initialisation fails", R"({"fail": [{"operation": "NWCallsInit", "status": -5}]})",
     {{"/?"}}, "\nNWCallsInit returned FFFFFFFB", 1},
    {"1 client initialisation fails with -1", R"({"fail": [{"operation": "NWCallsInit", "status": -1}]})",
     {{"/?"}}, "\nNWCallsInit returned FFFFFFFF", 1},
    {"2 the Unicode tables fail", R"({"fail": [{"operation": "NWInitUnicodeTables", "status": -7}]})",
     {{".App1.OU.O", "/T"}}, "\nNWInitUnicodeTables error FFFFFFF9 \n", 1},
    {"2 the Unicode tables fail with -257", R"({"fail": [{"operation": "NWInitUnicodeTables", "status": -257}]})",
     {{".App1.OU.O", "/G"}}, "\nNWInitUnicodeTables error FFFFFEFF \n", 1},
    {"3 context creation fails", R"({"fail": [{"operation": "NWDSCreateContextHandle", "status": -303}]})",
     {{".App1.OU.O", "/T"}, {".App1.OU.O", "/G"}}, "\nNWDSCreateContextHandle failed", 1},
    {"6 request buffer allocation fails", R"({"fail": [{"operation": "NWDSAllocBuf", "status": -301}]})",
     {{".App1.OU.O", "/T"}, {".App1.OU.O", "/G"}}, "\nError! .App1.OU.O- NWDSAllocBuf returned FFFFFED3.", 1},
    {"7 request buffer preparation fails", R"({"fail": [{"operation": "NWDSInitBuf", "status": -308}]})",
     {{".App1.OU.O", "/T"}, {".App1.OU.O", "/G"}}, "\nError! .App1.OU.O- NWDSInitBuf returned FFFFFECC.", 1},
    {"8 result buffer allocation fails",
     R"({"fail": [{"operation": "NWDSAllocBuf", "call": 2, "status": -301}]})",
     {{".App1.OU.O", "/T"}, {".App1.OU.O", "/G"}}, "\nError! .App1.OU.O- NWDSAllocBuf returned FFFFFED3.", 1},
    {"9 adding the third name fails",
     R"({"fail": [{"operation": "NWDSPutAttrName", "call": 3, "status": -304}]})",
     {{".App1.OU.O", "/T", "/P", "/G"}, {".App1.OU.O", "/G", "/I", "/P"}},
     "\nError! .App1.OU.O-  NWDSPutAttrName returned FFFFFED0.", 1},
    {"11 the read fails", R"({"fail": [{"operation": "NWDSRead", "status": -634}]})",
     {{".App1.OU.O", "/T"}}, "\nError! .App1.OU.O- NWDSRead returned -634.", 1},
    {"12 a value size cannot be computed",
     R"({"fail": [{"operation": "NWDSComputeAttrValSize", "status": -306}]})",
     {{".App1.OU.O", "/P"}, {".App1.OU.O", "/G"}},
     "\nError! .App1.OU.O- NWDSComputeAttrValSize returned FFFFFECE.", 1},
    {"14 the second value cannot be fetched",
     R"({"fail": [{"operation": "NWDSGetAttrVal", "call": 2, "status": -307}]})",
     {{".App1.OU.O", "/I", "/P"}}, "\nError! .App1.OU.O- NWDSGetAttrVal returned FFFFFECD.", 1},
    {"14 a value cannot be fetched", R"({"fail": [{"operation": "NWDSGetAttrVal", "status": -306}]})",
     {{".App1.OU.O", "/I"}}, "\nError! .App1.OU.O- NWDSGetAttrVal returned FFFFFECE.", 1},
    {"15 the notes stream cannot be opened", R"({"fail": [{"operation": "NWDSOpenStream", "status": -1}]})",
     {{".App1.OU.O", "/A"}}, "\nError! .App1.OU.O-  FFFFFFFF", 1},
    {"15 the notes stream cannot be opened with -603",
     R"({"fail": [{"operation": "NWDSOpenStream", "status": -603}]})",
     {{".App1.OU.O", "/A"}}, "\nError! .App1.OU.O-  FFFFFDA5", 1},
    {"the count fails, the report follows",
     R"({"fail": [{"operation": "NWDSGetAttrCount", "status": -307}]})",
     {{".App1.OU.O", "/V", "/I"}},
     "\nError! .App1.OU.O- NWDSGetAttrCount returned FFFFFECD.\n.App1.OU.O,Icon,None,Ver,None", 0},
    {"the count fails, the report of one attribute follows",
     R"({"fail": [{"operation": "NWDSGetAttrCount", "status": -307}]})",
     {{".App1.OU.O", "/G"}}, "\nError! .App1.OU.O- NWDSGetAttrCount returned FFFFFECD.\n.App1.OU.O,GUID,None", 0},
    {"a name cannot be fetched", R"({"fail": [{"operation": "NWDSGetAttrName", "call": 2, "status": -307}]})",
     {{".App1.OU.O", "/V", "/I"}}, "\nError! .App1.OU.O- NWDSGetAttrName returned FFFFFECD.", 1},
    {"the notes stream cannot be read", R"({"unreadableNotes": true})",
     {{".App1.OU.O", "/A"}}, "\nError! .App1.OU.O- Cannot read the Administrator Notes.", 1},
};

// The ends that the command line and the tree reach with any client.
const RunEnd kEndsWithoutFaults[] = {
    {"5 no switch", "", {{".App1.OU.O"}}, "\nError! .App1.OU.O- Must specify a parameter.", 1},
    {"10 an argument is no switch", "", {{".App1.OU.O", "/G", "/X", "/D"}},
     "\nError! .App1.OU.O- Parameter /X is invalid.", 1},
    {"16 the report", "", {{".App1.OU.O", "/V"}}, "\n.App1.OU.O,Ver,5.1", 0},
};

// A read of an object that the tree lacks.
const RunEnd kEndsAtAMissingObject[] = {
    {"11 no such object", "", {{".App9.OU.O", "/T"}}, "\nError! .App9.OU.O- NWDSRead returned -601.", 1,
     "cn=App9,ou=OU,o=O"},
    {"11 no such object either", "", {{".Nobody.OU.O", "/G"}}, "\nError! .Nobody.OU.O- NWDSRead returned -601.", 1,
     "cn=Nobody,ou=OU,o=O"},
};

// Lines are numbered from 1, and the last has its line end too. NotesOfLines(400) makes 9492
// bytes, so reading it takes two full steps of 4096 and part of a third.
std::string NotesOfLines(int lines)
{
    std::string notes;
    for (int line = 1; line <= lines; ++line)
        notes += "Line " + std::to_string(line) + " of the notes.\r\n";
    return notes;
}

// Notes on both sides of the 4096-byte read step, with CR, LF and Ctrl-Z
// bytes that pass unchanged.
std::vector<std::string> NotesOfEverySize()
{
    std::string longNotes;
    for (int line = 0; longNotes.size() < 3 * 4096 + 100; ++line)
        longNotes += "Line " + std::to_string(line) + (line == 500 ? "\x1a" : "") + "\r\n";
    // The sizes include no bytes at all and exactly 4096, where a full step is followed by
    // nothing.
    return {
        "",
        NotesOfLines(2),
        "Ctrl-Z \x1a in the middle.\r\nA lone LF\nand a lone CR\r.",
        std::string(4096, 'x'),
        NotesOfLines(400),
        longNotes,
    };
}

// For the traces of failed checks only: arguments are joined by spaces without quoting, so the
// text does not show where one with a space in it ends.
std::string CommandLine(const std::vector<std::string>& arguments)
{
    std::string text = "KAVORINE";
    for (const std::string& argument : arguments)
        text += " " + argument;
    return text;
}

}  // namespace

// Makes a quoted JSON string of the bytes, so that notes with CR, LF or Ctrl-Z can stand in a tree
// file. Bytes from 0x80 up pass unchanged, so the result is valid JSON only if they are UTF-8
// already.
std::string JsonString(const std::string& bytes)
{
    std::string result = "\"";
    // Unsigned, because where char is signed a byte from 0x80 up would be negative and fall into
    // the branch for control characters.
    for (unsigned char byte : bytes) {
        if (byte == '"' || byte == '\\') {
            result += '\\';
            result += static_cast<char>(byte);
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            result += escape;
        } else {
            result += static_cast<char>(byte);
        }
    }
    return result + "\"";
}

// Uses EXPECT rather than ASSERT, so one failed run shows every part that differs and the caller's
// loop goes on to its next case.
void ExpectRun(const ProcessResult& result, const std::string& output, int status, const std::string& standardError)
{
    EXPECT_EQ(result.standardOutput, output);
    EXPECT_EQ(result.standardError, standardError);
    EXPECT_EQ(result.exitStatus, status);
}

void ProgramTest::SetUp()
{
    // The test's name, cut: a private slapd keeps its ldapi socket in a
    // folder below this one, and a socket's path has at most 108 bytes. The
    // '/' of a parametrised suite's name ("BothServers/...") would make it a
    // folder within a folder that TearDown leaves behind.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(name.begin(), name.end(), '/', '-');
    // The process id keeps test processes that run at the same time apart. Within one process,
    // names that agree in their first 32 characters give the same path, so such tests must not
    // overlap.
    directory_ = std::filesystem::path(::testing::TempDir())
                 / ("kavorine-" + std::to_string(getpid()) + "-" + name.substr(0, 32));
    // Clears what an earlier run under the same path may have left, so that the test starts with
    // an empty directory.
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
}

void ProgramTest::TearDown()
{
    // Takes along the tree files and whatever else was put below the directory.
    std::filesystem::remove_all(directory_);
}

// `objects` is the inside of a JSON object, without its outer braces, while `faults` is a complete
// JSON value. The result is the path of the new file, to be handed to Run.
std::string ProgramTest::WriteTree(const std::string& objects, const std::string& faults)
{
    std::string text = "{\"objects\": {" + objects + "}";
    // An empty value after the key would not be JSON, so without faults the key is left out as
    // well. With them the file reads {"objects": {...}, "faults": {...}}.
    if (!faults.empty())
        text += ", \"faults\": " + faults;
    return WriteFile(text + "}");
}

std::string ProgramTest::WriteFile(const std::string& text)
{
    // The counter gives each call a new name, so a tree written earlier in the same test stays as
    // it was.
    const std::string path = (directory_ / ("tree-" + std::to_string(files_++) + ".json")).string();
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before a run opens it. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

void ProgramTest::ExpectUsageScreenForEachHelpCommandLine()
{
    const std::string tree = WriteTree(kApp1);
    for (const std::vector<std::string>& arguments : kHelpCommandLines) {
        SCOPED_TRACE(CommandLine(arguments));
        // The program exits with 1 after the usage screen, even where help was asked for by name.
        ExpectRun(Run(arguments, tree), Received(kUsageScreen), 1);
    }
}

void ProgramTest::ExpectWorkedExamplesOfTheReportLine()
{
    for (const ReportExample& example : kWorkedExamples) {
        SCOPED_TRACE(example.output);
        // Each example gets a tree of its own, since nearly all of them define the same object,
        // App1, with different attributes.
        ExpectRun(Run(example.arguments, WriteTree(example.objects)), Received(example.output), 0);
    }
}

// Gives the program "-" and a list of names on standard input, and expects what separate runs for
// the same names print, one after the other. App1 is in the list twice, so a repeated name must be
// reported again.
void ProgramTest::ExpectEachListedNameAsItsOwnRun()
{
    // Calc lacks a path and notes, and Bare lacks every requested attribute, so None fields appear
    // in the list's output as well.
    const std::string tree = WriteTree(std::string(kApp1) + R"(,
".CN=Calc.OU=OU.O=O": {"App:Caption": "Calculator", "App:Icon Order": 9},
".CN=Bare.OU=OU.O=O": {"App:Description": "Nothing asked for."})");
    const std::vector<std::string> switches = {"/T", "/P", "/I", "/A"};
    // Each followed by its line end; an empty line and a last line without
    // its line end among them.
    const std::vector<std::pair<std::string, std::string>> lines = {
        {".CN=App1.OU=OU.O=O", "\r\n"}, {".CN=Calc.OU=OU.O=O", "\n\n"}, {".CN=Missing.OU=OU.O=O", "\r\n\r\n"},
        {".CN=Bare.OU=OU.O=O", "\n"},    {".CN=App1.OU=OU.O=O", ""},
    };
    // Gathers what the list run must give: both outputs joined in the order of the names, and the
    // highest exit status.
    ProcessResult alone;
    alone.exitStatus = 0;
    std::string input;
    for (const auto& [name, lineEnd] : lines) {
        std::vector<std::string> arguments = {name};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        const ProcessResult run = Run(arguments, tree);
        alone.standardOutput += run.standardOutput;
        alone.standardError += run.standardError;
        alone.exitStatus = std::max(alone.exitStatus, run.exitStatus);
        // The "\n\n" after Calc makes an empty line in the input. Nothing is added to `alone` for
        // it, so the program has to pass over it silently.
        input += name + lineEnd;
    }
    // Without a failing name in the list, the status expected below would prove nothing about how
    // statuses are combined.
    ASSERT_EQ(alone.exitStatus, 1) << "the missing object gets no report line";
    std::vector<std::string> arguments = {"-"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    // One missing object makes the status 1, yet the names after it must still be reported. The
    // expected texts come from real runs, so they do not go through Received.
    ExpectRun(RunWithInput(arguments, tree, input), alone.standardOutput, 1, alone.standardError);
}

// The objects directly in a container, in the order of the tree (the file's,
// and the order in which the server was given them), each as its own run
// prints it, whichever form names the container; objects in
// other containers, deeper or beside it, are not listed.
void ProgramTest::ExpectEachObjectOfAContainerAsItsOwnRun()
{
    // OU=Top holds no object directly, only one in a container below it, which separates "*" from
    // "**". Calc stands before bare, so a listing sorted without regard to letter case would come
    // out differently.
    const std::string tree = WriteTree(std::string(kApp1) + R"(,
".CN=Calc.OU=OU.O=O": {"App:Caption": "Calculator", "App:Icon Order": 9},
".CN=bare.OU=OU.O=O": {"App:Description": "Nothing asked for."},
".CN=Deep.OU=Sub.OU=OU.O=O": {"App:Caption": "Deeper"},
".CN=Beside.OU=Other.O=O": {"App:Caption": "Elsewhere"},
".CN=Deepest.OU=Sub.OU=Top.O=O": {"App:Caption": "Under an empty container"})");
    const std::vector<std::string> switches = {"/T", "/P", "/I", "/A"};
    // What the objects print, each in a run of its own, one after the other.
    const auto alone = [&](std::initializer_list<const char*> names) {
        std::string output;
        for (const char* name : names) {
            std::vector<std::string> arguments = {name};
            arguments.insert(arguments.end(), switches.begin(), switches.end());
            const ProcessResult run = Run(arguments, tree);
            // EXPECT, because ASSERT returns without a value and cannot be used in a lambda that
            // returns a string.
            EXPECT_EQ(run.exitStatus, 0) << name;
            output += run.standardOutput;
        }
        return output;
    };
    const std::string container = alone({".CN=App1.OU=OU.O=O", ".CN=Calc.OU=OU.O=O", ".CN=bare.OU=OU.O=O"});
    // Deep follows the three direct objects in the tree file, so appending its output keeps the
    // tree's order. The "**" listings must print exactly this.
    const std::string subtree = container + alone({".CN=Deep.OU=Sub.OU=OU.O=O"});
    // A container without direct objects is a success with no output and status 0, while a missing
    // one, an Application object or an empty name gives an error line and status 1.
    const struct {
        std::string pattern;  // argument 1
        // Complete as it stands: either joined from real runs or already passed through Received.
        std::string output;
        int status;
        std::string errors;
    } listings[] = {
        {"*.OU=OU.O=O", container, 0, ""},
        {"*..OU=OU.O=O", container, 0, ""},
        {"*.OU.O", container, 0, ""},
        {"*.OU=Top.O=O", "", 0, ""},
        {"*.OU=Nope.O=O", Received("\nError! *.OU=Nope.O=O- ListContainer returned -601."), 1,
         NoSuchObjectError("ou=Nope,o=O")},
        // Every object at any depth below the container, in the tree's order.
        {"**.OU=OU.O=O", subtree, 0, ""},
        {"**.OU.O", subtree, 0, ""},
        {"**.O=O",
         alone({".CN=App1.OU=OU.O=O", ".CN=Calc.OU=OU.O=O", ".CN=bare.OU=OU.O=O", ".CN=Deep.OU=Sub.OU=OU.O=O",
                ".CN=Beside.OU=Other.O=O", ".CN=Deepest.OU=Sub.OU=Top.O=O"}),
         0, ""},
        {"**.OU=Top.O=O", alone({".CN=Deepest.OU=Sub.OU=Top.O=O"}), 0, ""},
        {"**.OU=Nope.O=O", Received("\nError! **.OU=Nope.O=O- ListContainer returned -601."), 1,
         NoSuchObjectError("ou=Nope,o=O")},
        // An Application object is no container, and an empty name names none.
        {"*.CN=App1.OU=OU.O=O", Received("\nError! *.CN=App1.OU=OU.O=O- ListContainer returned -601."), 1,
         ClientError("search of cn=App1,ou=OU,o=O: not a container")},
        {"**.CN=App1.OU=OU.O=O", Received("\nError! **.CN=App1.OU=OU.O=O- ListContainer returned -601."), 1,
         ClientError("search of cn=App1,ou=OU,o=O: not a container")},
        {"*.", Received("\nError! *.- ListContainer returned -601."), 1,
         ClientError("the empty name is not a name that can be read")},
        {"**.", Received("\nError! **.- ListContainer returned -601."), 1,
         ClientError("the empty name is not a name that can be read")},
    };
    // The error rows get the switches too, so their runs differ from the good ones only in the
    // pattern.
    for (const auto& listing : listings) {
        SCOPED_TRACE(listing.pattern);
        std::vector<std::string> arguments = {listing.pattern};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        ExpectRun(Run(arguments, tree), listing.output, listing.status, listing.errors);
    }
}

// Runs all command lines of a row on one tree, made of kApp1 and the row's faults. The trace names
// both the row and the command line, since rows share their expected output among several.
void ProgramTest::ExpectEnds(const std::span<const RunEnd> ends)
{
    for (const RunEnd& run : ends) {
        const std::string tree = WriteTree(kApp1, run.faults);
        for (const std::vector<std::string>& arguments : run.commandLines) {
            SCOPED_TRACE(std::string(run.end) + ": " + CommandLine(arguments));
            // Apart from a missing object, the ends in the tables must leave standard error empty:
            // the program's own messages belong to standard output.
            ExpectRun(Run(arguments, tree), Received(run.output), run.status,
                      run.dn != nullptr ? NoSuchObjectError(run.dn) : "");
        }
    }
}

// Needs a client that acts on the faults in the tree file; a suite without one can call
// ExpectEndsOfTheRunWithoutFaults by itself.
void ProgramTest::ExpectEveryEndOfTheRun()
{
    ExpectEnds(kEndsThroughFaults);
    ExpectEndsOfTheRunWithoutFaults();
}

void ProgramTest::ExpectEndsOfTheRunWithoutFaults()
{
    ExpectEnds(kEndsWithoutFaults);
    ExpectEnds(kEndsAtAMissingObject);
}

void ProgramTest::ExpectNotesOfEverySize()
{
    for (const std::string& notes : NotesOfEverySize()) {
        // The size tells the cases apart without printing thousands of bytes of notes.
        SCOPED_TRACE(notes.size());
        const std::string tree =
            WriteTree(R"(".CN=App1.OU=OU.O=O": {"App:Administrator Notes": )" + JsonString(notes) + "}");
        // The notes must follow "Admin," byte for byte. Empty notes therefore end the line at the
        // comma, unlike a missing attribute, which prints None.
        ExpectRun(Run({".App1.OU.O", "/A"}, tree), Received("\n.App1.OU.O,Admin," + notes), 0);
    }
}

void ProgramTest::ExpectEveryAttributeOfOneObjectInReportOrder()
{
    const std::string tree = WriteTree(kApp1);
    // The switches come in exactly the reverse of the report's order, so a report that followed
    // the command line would fail.
    ExpectRun(Run({".App1.OU.O", "/W", "/V", "/T", "/Q", "/P", "/I", "/G", "/D", "/A"}, tree),
              Received("\n.App1.OU.O,Admin,First line.\r\nSecond line.\r\n,Descript,Writes letters.,"
                       "GUID,{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57},Icon,3,Path,F:\\APPS\\WP.EXE,Par,/r,"
                       "Title,Word Processor,Ver,5.1,Work,F:\\APPS"),
              0);
}

void ProgramTest::ExpectObjectHoldingNoneOfTheRequestedAttributes()
{
    // The caption is there but not asked for, so it must not appear; the attributes that are
    // missing do not make the run fail.
    const std::string tree = WriteTree(R"(".CN=App1.OU=OU.O=O": {"App:Caption": "Word Processor"})");
    ExpectRun(Run({".App1.OU.O", "/G", "/V", "/A"}, tree), Received("\n.App1.OU.O,Admin,None,GUID,None,Ver,None"), 0);
}

void ProgramTest::ExpectLongValuesShownWhole()
{
    // The values are 303 and 300 characters long and must come out uncut. JsonString doubles the
    // path's backslash for the tree file.
    const std::string longPath = "F:\\" + std::string(300, 'P');
    const std::string longCaption(300, 'C');
    const std::string tree = WriteTree(R"(".CN=App1.OU=OU.O=O": {"App:Path": )" + JsonString(longPath)
                                       + R"(, "App:Caption": )" + JsonString(longCaption) + "}");
    ExpectRun(Run({".App1.OU.O", "/P", "/T"}, tree),
              Received("\n.App1.OU.O,Path," + longPath + ",Title," + longCaption), 0);
}

void ProgramTest::ExpectValueFormsAtTheirEdges()
{
    // One attribute as a JSON member, the switch that asks for it, and the expected line.
    struct Case {
        const char* attributes;
        const char* switchText;
        const char* output;
    };
    // An empty value prints as nothing rather than None, and a text ends at its first null
    // character. The icon order covers both ends of the signed 32-bit range and 0, which must not
    // pass for a missing value. A comma or line feed in a caption is printed without escaping, and
    // a GUID is shown as stored, whatever its form.
    const Case cases[] = {
        {R"("App:Parameters": "")", "/Q", "\n.App1.OU.O,Par,"},
        {R"("App:Path": "F:\\A\u0000B")", "/P", "\n.App1.OU.O,Path,F:\\A"},
        {R"("App:Icon Order": -2147483648)", "/I", "\n.App1.OU.O,Icon,-2147483648"},
        {R"("App:Icon Order": 2147483647)", "/I", "\n.App1.OU.O,Icon,2147483647"},
        {R"("App:Icon Order": 0)", "/I", "\n.App1.OU.O,Icon,0"},
        {R"("App:Caption": "a, b\nc")", "/T", "\n.App1.OU.O,Title,a, b\nc"},
        {R"("App:GUID": "123456789012345678901234567890123456789")", "/G",
         "\n.App1.OU.O,GUID,123456789012345678901234567890123456789"},
    };
    for (const Case& value : cases) {
        SCOPED_TRACE(value.attributes);
        // The object holds nothing but the attribute under test.
        const std::string tree = WriteTree(std::string(R"(".CN=App1.OU=OU.O=O": {)") + value.attributes + "}");
        ExpectRun(Run({".App1.OU.O", value.switchText}, tree), Received(value.output), 0);
    }
}

void ProgramTest::ExpectFirstValueOfEachMultiValuedAttribute()
{
    // Covers a number as well as texts: [5, 6] must print 5. The version has a single value, to
    // show that the fields after a list of values still line up.
    const std::string tree = WriteTree(R"(".CN=App1.OU=OU.O=O": {"App:Icon Order": [5, 6],
        "App:Parameters": ["/r", "/safe"], "App:Description": ["First.", "Second."], "App:Version String": "5.1"})");
    ExpectRun(Run({".App1.OU.O", "/I", "/Q", "/D", "/V"}, tree),
              Received("\n.App1.OU.O,Descript,First.,Icon,5,Par,/r,Ver,5.1"), 0);
}
