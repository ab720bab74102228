// KAVORINE.EXE under Wine against the host client's three libraries: the
// exact bytes on standard output, with the C runtime's CR LF line ends, and
// the exit status of each kind of run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/product.h"
#include "wine_process.h"

namespace {

const std::string kProgram = KAVORINE_WINDOWS_BUILD_DIR "/bin/KAVORINE.EXE";

// The object of most runs, with every attribute.
constexpr const char* kApp1 = R"(".CN=App1.OU=OU.O=O": {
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

// What the program prints, as a Windows console or file receives it: every
// line feed written through the text stream arrives as CR LF.
std::string WindowsLines(const std::string& text)
{
    std::string result;
    for (char character : text) {
        if (character == '\n')
            result += '\r';
        result += character;
    }
    return result;
}

std::string UsageScreen()
{
    return WindowsLines(
        "\nKAVORINE v1.2 for NDS -- Shows application object attribute values"
        "\n                         from a command line."
        "\n  " KAVORINE_COPYRIGHT
        "\n\nUsage:"
        "\n  KAVORINE AppObject [/A] [/D] [/G] [/I] [/P] [/Q] [/T] [/V] [/W]"
        "\n\n  AppObject --      Distinguished Name of the Application Object."
        "\n  /A Admin Notes -- Displays the Administrator Notes."
        "\n  /D Description -- Displays the Description."
        "\n  /G GUID --        Displays the GUID."
        "\n  /I Icon Order --  Displays the Icon Order."
        "\n  /P Path --        Displays the Application Path."
        "\n  /Q Parameters --  Displays the Command Line Parameters."
        "\n  /T Icon Title --  Displays the Icon Title."
        "\n  /V Version --     Displays the Version."
        "\n  /W Working Dir -- Displays the Working Directory."
        "\n  /? Help --        Displays Help."
        "\n\n  Examples:"
        "\n    KAVORINE .AppObject.OU.O /G /I /V"
        "\n    KAVORINE AppObject /G"
        "\n");
}

// A JSON string of these bytes.
std::string JsonString(const std::string& bytes)
{
    std::string result = "\"";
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

class WineRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        directory_ = std::filesystem::path(::testing::TempDir()) / "kavorine-wine"
                     / (std::string(test->test_suite_name()) + "." + test->name());
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
    }

    void TearDown() override { std::filesystem::remove_all(directory_); }

    // Writes a tree file of these objects (JSON members) and faults (a JSON
    // object, or empty) and gives its path.
    std::string WriteTree(const std::string& objects, const std::string& faults = "")
    {
        std::string text = "{\"objects\": {" + objects + "}";
        if (!faults.empty())
            text += ", \"faults\": " + faults;
        const std::string path = (directory_ / ("tree-" + std::to_string(trees_++) + ".json")).string();
        std::ofstream(path, std::ios::binary) << text << "}";
        return path;
    }

    ProcessResult Run(const std::vector<std::string>& arguments, const std::string& tree)
    {
        return RunUnderWine(kProgram, arguments, directory_.string(), tree);
    }

    std::filesystem::path directory_;

private:
    int trees_ = 0;
};

void ExpectRun(const ProcessResult& result, const std::string& output, int status)
{
    EXPECT_EQ(result.standardOutput, output);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.exitStatus, status);
}

TEST_F(WineRun, UsageScreenForNoArgumentAndEachHelpWord)
{
    const std::string tree = WriteTree(kApp1);
    const std::vector<std::vector<std::string>> commandLines = {
        {}, {"/?"}, {"HELP"}, {"help"}, {"Help", "/G", "/X"},
    };
    for (const auto& arguments : commandLines) {
        SCOPED_TRACE(arguments.empty() ? "no argument" : arguments.front());
        ExpectRun(Run(arguments, tree), UsageScreen(), 1);
    }
}

TEST_F(WineRun, WorkedExamplesOfTheReportLine)
{
    struct Case {
        const char* objects;
        std::vector<std::string> arguments;
        const char* output;
    };
    const Case cases[] = {
        {R"(".CN=App1.OU=OU.O=O": {"App:Caption": "Word Processor", "App:Path": "F:\\APPS\\WP.EXE",
            "App:Icon Order": 3})",
         {".App1.OU.O", "/T", "/P", "/I"},
         "\n.App1.OU.O,Icon,3,Path,F:\\APPS\\WP.EXE,Title,Word Processor"},
        {R"(".CN=App1.OU=OU.O=O": {"App:GUID": "{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57}"})",
         {".App1.OU.O", "/G", "/I"},
         "\n.App1.OU.O,GUID,{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57},Icon,None"},
        {R"(".CN=App1.OU=OU.O=O": {"App:Caption": "Word Processor"})",
         {".App1.OU.O", "/w", "/A", "/a"},
         "\n.App1.OU.O,Admin,None,Work,None"},
        // The road of one run: an object with a GUID and an icon order.
        {R"(".CN=App1.OU=OU.O=O": {"App:GUID": "{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57}", "App:Icon Order": 3})",
         {".App1.OU.O", "/G", "/I"},
         "\n.App1.OU.O,GUID,{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57},Icon,3"},
        // Every switch, in an order of its own: the report keeps its order.
        {kApp1,
         {".App1.OU.O", "/W", "/v", "/T", "/q", "/P", "/i", "/G", "/d", "/A"},
         "\n.App1.OU.O,Admin,First line.\r\nSecond line.,Descript,Writes letters.,"
         "GUID,{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57},Icon,3,Path,F:\\APPS\\WP.EXE,Par,/r,"
         "Title,Word Processor,Ver,5.1,Work,F:\\APPS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        ExpectRun(Run(c.arguments, WriteTree(c.objects)), WindowsLines(c.output), 0);
    }
}

// Each way the run can end, the report's included, through the host client's
// scripted faults.
TEST_F(WineRun, EveryEndOfTheRun)
{
    struct Case {
        const char* end;
        const char* faults;
        std::vector<std::string> arguments;
        const char* output;
        int status;
    };
    const Case cases[] = {
        {"client initialisation fails", R"({"fail": [{"operation": "NWCallsInit", "status": -1}]})",
         {"/?"}, "\nNWCallsInit returned FFFFFFFF", 1},
        {"the Unicode tables fail", R"({"fail": [{"operation": "NWInitUnicodeTables", "status": -257}]})",
         {".App1.OU.O", "/G"}, "\nNWInitUnicodeTables error FFFFFEFF \n", 1},
        {"context creation fails", R"({"fail": [{"operation": "NWDSCreateContextHandle", "status": -303}]})",
         {".App1.OU.O", "/G"}, "\nNWDSCreateContextHandle failed", 1},
        {"no argument 2", "", {".App1.OU.O"}, "\nError! .App1.OU.O- Must specify a parameter.", 1},
        {"request buffer allocation fails", R"({"fail": [{"operation": "NWDSAllocBuf", "status": -301}]})",
         {".App1.OU.O", "/G"}, "\nError! .App1.OU.O- NWDSAllocBuf returned FFFFFED3.", 1},
        {"request buffer preparation fails", R"({"fail": [{"operation": "NWDSInitBuf", "status": -308}]})",
         {".App1.OU.O", "/G"}, "\nError! .App1.OU.O- NWDSInitBuf returned FFFFFECC.", 1},
        {"result buffer allocation fails",
         R"({"fail": [{"operation": "NWDSAllocBuf", "call": 2, "status": -301}]})",
         {".App1.OU.O", "/G"}, "\nError! .App1.OU.O- NWDSAllocBuf returned FFFFFED3.", 1},
        {"adding a name fails", R"({"fail": [{"operation": "NWDSPutAttrName", "call": 3, "status": -304}]})",
         {".App1.OU.O", "/G", "/I", "/P"}, "\nError! .App1.OU.O-  NWDSPutAttrName returned FFFFFED0.", 1},
        {"an argument is no switch", "", {".App1.OU.O", "/G", "/X", "/D"},
         "\nError! .App1.OU.O- Parameter /X is invalid.", 1},
        {"the read fails", "", {".Nobody.OU.O", "/G"}, "\nError! .Nobody.OU.O- NWDSRead returned -601.", 1},
        {"a value size cannot be computed",
         R"({"fail": [{"operation": "NWDSComputeAttrValSize", "status": -306}]})",
         {".App1.OU.O", "/G"}, "\nError! .App1.OU.O- NWDSComputeAttrValSize returned FFFFFECE.", 1},
        {"no memory for a value", R"({"reportedValueSize": 4294967295})",
         {".App1.OU.O", "/P"}, "\nError! .App1.OU.O- Not enough memory.", 1},
        {"a value cannot be fetched", R"({"fail": [{"operation": "NWDSGetAttrVal", "status": -306}]})",
         {".App1.OU.O", "/I"}, "\nError! .App1.OU.O- NWDSGetAttrVal returned FFFFFECE.", 1},
        {"the notes stream cannot be opened", R"({"fail": [{"operation": "NWDSOpenStream", "status": -603}]})",
         {".App1.OU.O", "/A"}, "\nError! .App1.OU.O-  FFFFFDA5", 1},
        {"the notes stream cannot be read", R"({"unreadableNotes": true})",
         {".App1.OU.O", "/A"}, "\nError! .App1.OU.O- Cannot read the Administrator Notes.", 1},
        {"the count fails, the report follows",
         R"({"fail": [{"operation": "NWDSGetAttrCount", "status": -307}]})",
         {".App1.OU.O", "/G"},
         "\nError! .App1.OU.O- NWDSGetAttrCount returned FFFFFECD.\n.App1.OU.O,GUID,None", 0},
        {"the report", "", {".App1.OU.O", "/V"}, "\n.App1.OU.O,Ver,5.1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        ExpectRun(Run(c.arguments, WriteTree(kApp1, c.faults)), WindowsLines(c.output), c.status);
    }
}

TEST_F(WineRun, ObjectWithNoneOfTheRequestedAttributes)
{
    const std::string tree = WriteTree(R"(".CN=Mail.OU=OU.O=O": {"App:Caption": "Mail"})");
    ExpectRun(Run({".Mail.OU.O", "/G", "/i", "/W"}, tree), WindowsLines("\n.Mail.OU.O,GUID,None,Icon,None,Work,None"),
              0);
}

// The notes are read through an untranslated descriptor: CR, LF and Ctrl-Z
// bytes arrive unchanged, across every 4096-byte read step. On standard
// output each line feed then becomes CR LF, so a CR LF in the notes reaches
// the console as CR CR LF.
TEST_F(WineRun, NotesPassUntranslatedAtEverySize)
{
    std::string longNotes;
    for (int line = 0; longNotes.size() < 3 * 4096 + 100; ++line)
        longNotes += "Line " + std::to_string(line) + (line == 500 ? "\x1a" : "") + "\r\n";
    const std::string cases[] = {
        "",
        "Ctrl-Z \x1a in the middle.\r\nA lone LF\nand a lone CR\r.",
        std::string(4096, 'x'),
        longNotes,
    };
    for (const std::string& notes : cases) {
        SCOPED_TRACE(notes.size());
        const std::string tree =
            WriteTree(R"(".CN=App1.OU=OU.O=O": {"App:Administrator Notes": )" + JsonString(notes) + "}");
        ExpectRun(Run({".App1.OU.O", "/A"}, tree), WindowsLines("\n.App1.OU.O,Admin," + notes), 0);
    }
}

// A tree file that cannot be read fails the client's initialisation.
TEST_F(WineRun, TreeFileThatCannotBeParsed)
{
    const std::string path = (directory_ / "broken.json").string();
    std::ofstream(path, std::ios::binary) << "{\"objects\": ";
    const ProcessResult result = Run({".App1.OU.O", "/G"}, path);
    EXPECT_EQ(result.standardOutput, WindowsLines("\nNWCallsInit returned FFFFFFFF"));
    EXPECT_NE(result.standardError.find("broken.json"), std::string::npos) << result.standardError;
    EXPECT_EQ(result.exitStatus, 1);
}

}  // namespace
