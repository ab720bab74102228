// The program run as a process against tree files of the host client: the
// exact bytes on standard output and the exit status of each kind of run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "process_runner.h"

namespace {

// The object of most runs, with every attribute; the Parameters have two values.
constexpr const char* kFullApp1 = R"(".CN=App1.OU=OU.O=O": {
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

class EndToEnd : public ::testing::Test {
protected:
    // Writes a tree file of these objects (JSON members) and faults (a JSON
    // object, or empty) and gives its path.
    std::string WriteTree(const std::string& objects, const std::string& faults = "")
    {
        std::string text = "{\"objects\": {" + objects + "}";
        if (!faults.empty())
            text += ", \"faults\": " + faults;
        text += "}";
        return WriteFile(text);
    }

    std::string WriteFile(const std::string& text)
    {
        const std::string path = ::testing::TempDir() + "kavorine-tree-" + std::to_string(getpid()) + "-"
                                 + std::to_string(fileNumber_++) + ".json";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static ProcessResult Run(const std::vector<std::string>& arguments, const std::string& tree)
    {
        return RunProgram(KAVORINE_PROGRAM, {arguments, tree, std::nullopt});
    }

private:
    int fileNumber_ = 0;
};

void ExpectRun(const ProcessResult& result, const std::string& output, int status)
{
    EXPECT_EQ(result.standardOutput, output);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.exitStatus, status);
}

TEST_F(EndToEnd, WorkedExamplesOfTheReportLine)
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
        {R"(".CN=App1.OU=OU.O=O": {"App:GUID": "{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57}", "App:Caption": "X"})",
         {".App1.OU.O", "/G", "/I"},
         "\n.App1.OU.O,GUID,{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57},Icon,None"},
        {R"(".CN=App1.OU=OU.O=O": {"App:Caption": "Word Processor"})",
         {".App1.OU.O", "/w", "/A", "/a"},
         "\n.App1.OU.O,Admin,None,Work,None"},
        // The road of one run: a GUID and an icon order.
        {R"(".CN=App1.OU=OU.O=O": {"App:GUID": "{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57}", "App:Icon Order": 7})",
         {".App1.OU.O", "/G", "/I"},
         "\n.App1.OU.O,GUID,{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57},Icon,7"},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.output);
        ExpectRun(Run(example.arguments, WriteTree(example.objects)), example.output, 0);
    }
}

TEST_F(EndToEnd, EveryAttributeOfOneObjectInReportOrder)
{
    const std::string tree = WriteTree(kFullApp1);
    ExpectRun(Run({".App1.OU.O", "/W", "/V", "/T", "/Q", "/P", "/I", "/G", "/D", "/A"}, tree),
              "\n.App1.OU.O,Admin,First line.\r\nSecond line.\r\n,Descript,Writes letters.,"
              "GUID,{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57},Icon,3,Path,F:\\APPS\\WP.EXE,Par,/r,"
              "Title,Word Processor,Ver,5.1,Work,F:\\APPS",
              0);
}

TEST_F(EndToEnd, UsageScreen)
{
    const std::string usage =
        "\nKAVORINE v1.2 for NDS -- Shows application object attribute values"
        "\n                         from a command line."
        "\n  Copyright (c) 2026 The KAVORINE developers"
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
        "\n";
    const std::string tree = WriteTree(kFullApp1);
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{}, {"/?"}, {"HELP"}, {"help"}, {"Help", "/G"}}) {
        SCOPED_TRACE(arguments.empty() ? "no argument" : arguments[0]);
        ExpectRun(Run(arguments, tree), usage, 1);
    }
}

// Each way the run ends, through the faults that the tree file scripts.
TEST_F(EndToEnd, EveryEndOfTheRun)
{
    struct Case {
        const char* row;
        const char* faults;
        std::vector<std::string> arguments;
        const char* output;
        int status;
    };
    const Case cases[] = {
        {"1 client initialisation", R"({"fail": [{"operation": "NWCallsInit", "status": -5}]})",
         {"/?"}, "\nNWCallsInit returned FFFFFFFB", 1},
        {"2 Unicode tables", R"({"fail": [{"operation": "NWInitUnicodeTables", "status": -7}]})",
         {".App1.OU.O", "/T"}, "\nNWInitUnicodeTables error FFFFFFF9 \n", 1},
        {"3 context creation", R"({"fail": [{"operation": "NWDSCreateContextHandle", "status": -303}]})",
         {".App1.OU.O", "/T"}, "\nNWDSCreateContextHandle failed", 1},
        {"5 no switch", "", {".App1.OU.O"}, "\nError! .App1.OU.O- Must specify a parameter.", 1},
        {"6 request buffer allocation", R"({"fail": [{"operation": "NWDSAllocBuf", "status": -301}]})",
         {".App1.OU.O", "/T"}, "\nError! .App1.OU.O- NWDSAllocBuf returned FFFFFED3.", 1},
        {"7 request buffer preparation", R"({"fail": [{"operation": "NWDSInitBuf", "status": -308}]})",
         {".App1.OU.O", "/T"}, "\nError! .App1.OU.O- NWDSInitBuf returned FFFFFECC.", 1},
        {"8 result buffer allocation",
         R"({"fail": [{"operation": "NWDSAllocBuf", "call": 2, "status": -301}]})",
         {".App1.OU.O", "/T"}, "\nError! .App1.OU.O- NWDSAllocBuf returned FFFFFED3.", 1},
        {"9 adding a name", R"({"fail": [{"operation": "NWDSPutAttrName", "call": 3, "status": -304}]})",
         {".App1.OU.O", "/T", "/P", "/G"}, "\nError! .App1.OU.O-  NWDSPutAttrName returned FFFFFED0.", 1},
        {"10 no switch", "", {".App1.OU.O", "/G", "/X", "/D"}, "\nError! .App1.OU.O- Parameter /X is invalid.", 1},
        {"11 the read", R"({"fail": [{"operation": "NWDSRead", "status": -634}]})",
         {".App1.OU.O", "/T"}, "\nError! .App1.OU.O- NWDSRead returned -634.", 1},
        {"11 no such object", "", {".App9.OU.O", "/T"}, "\nError! .App9.OU.O- NWDSRead returned -601.", 1},
        {"12 value size", R"({"fail": [{"operation": "NWDSComputeAttrValSize", "status": -306}]})",
         {".App1.OU.O", "/P"}, "\nError! .App1.OU.O- NWDSComputeAttrValSize returned FFFFFECE.", 1},
        {"14 value fetch", R"({"fail": [{"operation": "NWDSGetAttrVal", "call": 2, "status": -307}]})",
         {".App1.OU.O", "/I", "/P"}, "\nError! .App1.OU.O- NWDSGetAttrVal returned FFFFFECD.", 1},
        {"15 stream open", R"({"fail": [{"operation": "NWDSOpenStream", "status": -1}]})",
         {".App1.OU.O", "/A"}, "\nError! .App1.OU.O-  FFFFFFFF", 1},
        {"16 report", "", {".App1.OU.O", "/V"}, "\n.App1.OU.O,Ver,5.1", 0},
        {"failed count", R"({"fail": [{"operation": "NWDSGetAttrCount", "status": -307}]})",
         {".App1.OU.O", "/V", "/I"},
         "\nError! .App1.OU.O- NWDSGetAttrCount returned FFFFFECD.\n.App1.OU.O,Icon,None,Ver,None", 0},
        {"failed name fetch", R"({"fail": [{"operation": "NWDSGetAttrName", "call": 2, "status": -307}]})",
         {".App1.OU.O", "/V", "/I"}, "\nError! .App1.OU.O- NWDSGetAttrName returned FFFFFECD.", 1},
        {"notes unreadable", R"({"unreadableNotes": true})", {".App1.OU.O", "/A"},
         "\nError! .App1.OU.O- Cannot read the Administrator Notes.", 1},
    };
    for (const Case& run : cases) {
        SCOPED_TRACE(run.row);
        ExpectRun(Run(run.arguments, WriteTree(kFullApp1, run.faults)), run.output, run.status);
    }
}

TEST_F(EndToEnd, NoMemoryForAValue)
{
    if (KAVORINE_SANITIZED)
        GTEST_SKIP() << "the sanitizers' allocator does not run under a small address-space limit";
    const std::string tree = WriteTree(kFullApp1, R"({"reportedValueSize": 3000000000})");
    const ProcessResult result = RunProgram(KAVORINE_PROGRAM, {{".App1.OU.O", "/P"}, tree, rlim_t{1} << 30});
    ExpectRun(result, "\nError! .App1.OU.O- Not enough memory.", 1);
}

TEST_F(EndToEnd, ObjectHoldingNoneOfTheRequestedAttributes)
{
    const std::string tree = WriteTree(R"(".CN=App1.OU=OU.O=O": {"App:Caption": "Word Processor"})");
    ExpectRun(Run({".App1.OU.O", "/G", "/V", "/A"}, tree), "\n.App1.OU.O,Admin,None,GUID,None,Ver,None", 0);
}

TEST_F(EndToEnd, TypedAndTypelessNamesFindTheSameObject)
{
    const std::string tree = WriteTree(kFullApp1);
    for (const char* name : {".CN=App1.OU=OU.O=O", "CN=App1.OU=OU.O=O", ".App1.OU.O", "App1.OU.O",
                             ".cn=APP1.ou=ou.o=o", ".app1.OU=OU.o"}) {
        SCOPED_TRACE(name);
        ExpectRun(Run({name, "/V"}, tree), std::string("\n") + name + ",Ver,5.1", 0);
    }
    for (const char* name : {".OU=App1.OU=OU.O=O", ".App1.O", ".App1.OU.O.Extra", "..App1.OU.O"}) {
        SCOPED_TRACE(name);
        ExpectRun(Run({name, "/V"}, tree), std::string("\nError! ") + name + "- NWDSRead returned -601.", 1);
    }
}

std::string NotesOfLines(int lines)
{
    std::string notes;
    for (int line = 1; line <= lines; ++line)
        notes += "Line " + std::to_string(line) + " of the notes.\r\n";
    return notes;
}

// The notes as a JSON string.
std::string JsonText(const std::string& text)
{
    std::string json = "\"";
    for (const char byte : text) {
        if (byte == '\r')
            json += "\\r";
        else if (byte == '\n')
            json += "\\n";
        else
            json += byte;
    }
    return json + "\"";
}

TEST_F(EndToEnd, NotesOfEverySizeCrossTheStreamWhole)
{
    const std::string exactlyOneStep(4096, 'x');
    for (const std::string& notes : {std::string(), NotesOfLines(2), exactlyOneStep, NotesOfLines(400)}) {
        SCOPED_TRACE(notes.size());
        const std::string tree =
            WriteTree(R"(".CN=App1.OU=OU.O=O": {"App:Administrator Notes": )" + JsonText(notes) + "}");
        ExpectRun(Run({".App1.OU.O", "/A"}, tree), "\n.App1.OU.O,Admin," + notes, 0);
    }
}

TEST_F(EndToEnd, LongValuesAreShownWhole)
{
    const std::string longPath = "F:\\" + std::string(300, 'P');
    const std::string longCaption(300, 'C');
    const std::string tree = WriteTree(std::string(R"(".CN=App1.OU=OU.O=O": {"App:Path": "F:\\)") + std::string(300, 'P')
                                       + R"(", "App:Caption": ")" + longCaption + "\"}");
    ExpectRun(Run({".App1.OU.O", "/P", "/T"}, tree), "\n.App1.OU.O,Path," + longPath + ",Title," + longCaption, 0);
}

TEST_F(EndToEnd, ValueFormsAtTheirEdges)
{
    struct Case {
        const char* attributes;
        const char* switchText;
        const char* output;
    };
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
        const std::string tree = WriteTree(std::string(R"(".CN=App1.OU=OU.O=O": {)") + value.attributes + "}");
        ExpectRun(Run({".App1.OU.O", value.switchText}, tree), value.output, 0);
    }
}

TEST_F(EndToEnd, FirstValueOfAMultiValuedAttributeAndTheAttributesAfterIt)
{
    const std::string tree = WriteTree(R"(".CN=App1.OU=OU.O=O": {"App:Icon Order": [5, 6],
        "App:Parameters": ["/r", "/safe"], "App:Description": ["First.", "Second."], "App:Version String": "5.1"})");
    ExpectRun(Run({".App1.OU.O", "/I", "/Q", "/D", "/V"}, tree),
              "\n.App1.OU.O,Descript,First.,Icon,5,Par,/r,Ver,5.1", 0);
}

TEST_F(EndToEnd, ResultsHeldBackAreReadOn)
{
    const std::string all = "\n.App1.OU.O,Admin,First line.\r\nSecond line.\r\n,Descript,Writes letters.,"
                            "GUID,{8F3C2A10-5B7D-4E21-9A6C-3D1F0B2E4C57},Icon,3,Path,F:\\APPS\\WP.EXE,Par,/r,"
                            "Title,Word Processor,Ver,5.1,Work,F:\\APPS";
    const std::vector<std::string> arguments{".App1.OU.O", "/A", "/D", "/G", "/I", "/P", "/Q", "/T", "/V", "/W"};
    // 80 bytes hold one or two of these attributes a read, 200 several.
    for (const char* capacity : {"80", "200"}) {
        SCOPED_TRACE(capacity);
        const std::string tree = WriteTree(kFullApp1, std::string(R"({"resultCapacity": )") + capacity + "}");
        ExpectRun(Run(arguments, tree), all, 0);
    }
    const std::string tooSmall = WriteTree(kFullApp1, R"({"resultCapacity": 60})");
    ExpectRun(Run({".App1.OU.O", "/G"}, tooSmall), "\nError! .App1.OU.O- NWDSRead returned -649.", 1);
}

TEST_F(EndToEnd, BrokenTreeFiles)
{
    struct Case {
        std::string text;
        std::string problem;
    };
    const Case cases[] = {
        {"{\"objects\": {\".CN=App1.O=O\": {\"App:Caption\": \"X\",}}}",
         "[json.exception.parse_error.101] parse error at line 1, column 50: syntax error while parsing object "
         "key - unexpected '}'; expected string literal"},
        {"{\"objects\": {\".CN=App1.O=O\": {\"App:Colour\": \"red\"}}}",
         "object \".CN=App1.O=O\": attribute \"App:Colour\" is not an application attribute"},
        {"{\"objects\": {\".CN=App1.O=O\": {\"App:Icon Order\": \"3\"}}}",
         "object \".CN=App1.O=O\": attribute \"App:Icon Order\" takes whole numbers"},
    };
    for (const Case& broken : cases) {
        SCOPED_TRACE(broken.problem);
        const std::string path = WriteFile(broken.text);
        const ProcessResult result = Run({".App1.O", "/T"}, path);
        EXPECT_EQ(result.standardOutput, "\nNWCallsInit returned FFFFFFFF");
        EXPECT_EQ(result.standardError, "NetWare host client: tree file " + path + ": " + broken.problem + "\n");
        EXPECT_EQ(result.exitStatus, 1);
    }
    const std::string missing = ::testing::TempDir() + "kavorine-no-such-tree.json";
    const ProcessResult result = Run({"/?"}, missing);
    EXPECT_EQ(result.standardOutput, "\nNWCallsInit returned FFFFFFFF");
    EXPECT_EQ(result.standardError,
              "NetWare host client: tree file " + missing + ": cannot open: No such file or directory\n");
    EXPECT_EQ(result.exitStatus, 1);
}

TEST_F(EndToEnd, SampleTreeWithoutATreeFile)
{
    const ProcessResult result =
        RunProgram(KAVORINE_PROGRAM, {{".CN=WordPro.OU=Apps.O=Acme", "/T", "/P", "/I", "/A"}, std::nullopt, {}});
    ExpectRun(result,
              "\n.CN=WordPro.OU=Apps.O=Acme,Admin,Installed for the whole office.\r\n"
              "Ask the help desk before changing the path.\r\n,Icon,3,Path,F:\\APPS\\WP.EXE,Title,Word Processor",
              0);
}

}  // namespace
