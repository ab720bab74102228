// The run sequence on a scripted client: start-up, command line, every way a
// run ends, and what each end releases.
#include <functional>

#include "tests/doubles/run_harness.h"
#include "tests/support/usage_screen.h"

namespace {

// The report is expected to show this text unchanged, braces and hyphens included, after "GUID,".
const std::string kGuid = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";

// A counted value; in the call log its size and value calls end in 9, where an integer's end in 8
// and a string's in 3.
FakeAttribute Guid()
{
    return {"App:GUID", kFakeCounted, {kGuid}};
}

// The text of a stream is read through OpenStream, so the report shows the client's `notes` and
// not the word given here: with `notes` set to "n" the line reads "Admin,n".
FakeAttribute Notes()
{
    return {"App:Administrator Notes", kFakeStream, {"stream"}};
}

// Holds one scripted client for tests that make a single run. Tests that loop over cases build a
// client per case instead, because the call log and the scripted failures belong to a client and
// would otherwise run on from one case into the next.
class RunSequence : public testing::Test {
protected:
    // The memory double is reached through free functions and not through a client, so a new
    // client alone would not clear what an earlier test left in it.
    void SetUp() override { fake_memory::Reset(); }
    // Checks each test of the fixture for unreleased value blocks, also those that say nothing
    // about memory. A loop that resets the double for each case has to check the count itself
    // before the next reset.
    void TearDown() override { EXPECT_EQ(fake_memory::BlocksHeld(), 0) << "a value block was not released"; }
    FakeClient fake;
};

// The help test in RunCommandLine comes before any look at the switches, so the invalid /X after
// "Help" brings no message. This end lies before PrepareReadBuffers, hence no release call is
// expected, and the context creation is the last entry in the log.
TEST_F(RunSequence, UsageScreenForNoArgumentAndEachHelpWordWhateverFollows)
{
    const std::vector<std::vector<std::string>> commandLines = {
        {}, {"/?"}, {"HELP"}, {"help"}, {"Help"}, {"Help", "/G", "/X"}};
    for (const auto& arguments : commandLines) {
        FakeClient client;
        const RunOutput run = RunWith(client, arguments);
        EXPECT_EQ(run.printed, kUsageScreen);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(client.Releases().empty());
        EXPECT_EQ(client.calls.back(), "NWDSCreateContextHandle()") << "nothing after the start-up";
    }
}

// IsHelpWord compares whole words and minds their case, so a trailing space or one different
// letter makes the argument an object name. With no switch after it, the run then ends at the
// missing parameter.
TEST_F(RunSequence, OtherFormsOfHelpAreObjectNames)
{
    for (const std::string name : {"hElp", "-?", "HELP ", "/h"}) {
        FakeClient client;
        const RunOutput run = RunWith(client, {name});
        EXPECT_EQ(run.printed, "\nError! " + name + "- Must specify a parameter.");
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(client.Releases().empty());
    }
}

// Without a switch the run stops right after start-up, which leaves only the start-up calls in the
// log and lets the test compare the whole of it.
TEST_F(RunSequence, StartupCallsInOrderWithTheLocaleValuesAtBytes60And56)
{
    RunWith(fake, {".App1.OU.O"});
    const std::vector<std::string> expected = {"NWCallsInit(0,0)", "QueryLocale()", "NWInitUnicodeTables(1,437)",
                                               "NWDSCreateContextHandle()"};
    EXPECT_EQ(fake.calls, expected);
}

// Even a call for help needs a client that starts: StartDirectoryClient runs first, and its
// failure replaces the usage screen. The status is printed as unsigned hexadecimal, so -1 shows as
// FFFFFFFF, and no later start-up step is tried.
TEST_F(RunSequence, ClientStartsBeforeTheArgumentsAreLookedAt)
{
    fake.Fail("NWCallsInit", -1);
    const RunOutput run = RunWith(fake, {"/?"});
    EXPECT_EQ(run.printed, "\nNWCallsInit returned FFFFFFFF");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"NWCallsInit(0,0)"});
}

// Unlike the other start-up calls, a failing QueryLocale is passed over, and the run goes on to a
// report with status 0.
TEST_F(RunSequence, LocaleQueryStatusDoesNotStopTheStartUp)
{
    fake.Fail("QueryLocale", -1);
    fake.results = {{Guid()}};
    EXPECT_EQ(RunWith(fake, {".App1.OU.O", "/G"}).status, 0);
}

// One way for a run to end: how the client is scripted, what is typed, and what must follow. The
// table of container listings further down uses the same type.
struct EndCase {
    const char* title;
    // Runs on a client made for this case, after the test has given it its defaults, so a script
    // may overrule them. Fail() without a count hits the first call of that name; a count of 2
    // hits the second.
    std::function<void(FakeClient&)> script;
    // What follows the program's name: the first entry is argument 1, the object name or the form
    // of the list, and switches start at the second.
    std::vector<std::string> arguments;
    std::string printed;
    int status;
    // The freeing calls in their order. The list is empty for ends before PrepareReadBuffers, and
    // shorter than kTeardown when a buffer was never had: if the second NWDSAllocBuf fails, only
    // buffer 17 is freed, then the context and the tables.
    std::vector<std::string> releases;
};

// Every way a run ends, with what it prints and releases.
const std::vector<EndCase> kEnds = {
    {"1 client initialisation fails", [](FakeClient& f) { f.Fail("NWCallsInit", 0x8800); },
     {".App1.OU.O", "/G"}, "\nNWCallsInit returned 8800", 1, {}},
    {"2 Unicode tables fail", [](FakeClient& f) { f.Fail("NWInitUnicodeTables", -1); },
     {".App1.OU.O", "/G"}, "\nNWInitUnicodeTables error FFFFFFFF \n", 1, {}},
    {"3 context creation fails", [](FakeClient& f) { f.Fail("NWDSCreateContextHandle", -5); },
     {".App1.OU.O", "/G"}, "\nNWDSCreateContextHandle failed", 1, {}},
    {"4 usage screen", [](FakeClient&) {}, {"/?"}, kUsageScreen, 1, {}},
    {"5 no switch", [](FakeClient&) {}, {".App1.OU.O"}, "\nError! .App1.OU.O- Must specify a parameter.", 1, {}},
    {"6 request buffer allocation fails", [](FakeClient& f) { f.Fail("NWDSAllocBuf", -150); },
     {".App1.OU.O", "/G"}, "\nError! .App1.OU.O- NWDSAllocBuf returned FFFFFF6A.", 1,
     {"FreeContext(112)", "FreeUnicodeTables()"}},
    {"7 request buffer preparation fails", [](FakeClient& f) { f.Fail("NWDSInitBuf", -319); },
     {".App1.OU.O", "/G"}, "\nError! .App1.OU.O- NWDSInitBuf returned FFFFFEC1.", 1,
     {"FreeBuffer(17)", "FreeContext(112)", "FreeUnicodeTables()"}},
    {"8 result buffer allocation fails", [](FakeClient& f) { f.Fail("NWDSAllocBuf", -150, 2); },
     {".App1.OU.O", "/G"}, "\nError! .App1.OU.O- NWDSAllocBuf returned FFFFFF6A.", 1,
     {"FreeBuffer(17)", "FreeContext(112)", "FreeUnicodeTables()"}},
    {"9 adding a name fails", [](FakeClient& f) { f.Fail("NWDSPutAttrName", -1, 3); },
     {".App1.OU.O", "/G", "/I", "/P", "/V"}, "\nError! .App1.OU.O-  NWDSPutAttrName returned FFFFFFFF.", 1,
     kTeardown},
    {"10 an argument is no switch", [](FakeClient&) {}, {".App1.OU.O", "/G", "/X", "/D"},
     "\nError! .App1.OU.O- Parameter /X is invalid.", 1, kTeardown},
    {"11 the read fails", [](FakeClient& f) { f.Fail("NWDSRead", -601); }, {".App1.OU.O", "/G"},
     "\nError! .App1.OU.O- NWDSRead returned -601.", 1, kTeardown},
    {"12 a value size cannot be computed",
     [](FakeClient& f) {
         // The read has to return an attribute, or the run would report "None" without ever asking
         // for a value's size.
         f.results = {{Guid()}};
         f.Fail("NWDSComputeAttrValSize", 0x89FE);
     },
     {".App1.OU.O", "/G"}, "\nError! .App1.OU.O- NWDSComputeAttrValSize returned 89FE.", 1, kTeardown},
    {"13 no memory for a value",
     [](FakeClient& f) {
         f.results = {{Guid()}};
         // Blocks are counted from 1 after a reset, so this refuses the block for the GUID, the
         // only value of this run.
         fake_memory::FailBlock(1);
     },
     {".App1.OU.O", "/G"}, "\nError! .App1.OU.O- Not enough memory.", 1, kTeardown},
    {"14 a value cannot be fetched",
     [](FakeClient& f) {
         f.results = {{Guid()}};
         // The size call has already succeeded here, so this end covers a failure between learning
         // a value's size and having the value.
         f.Fail("NWDSGetAttrVal", -1);
     },
     {".App1.OU.O", "/G"}, "\nError! .App1.OU.O- NWDSGetAttrVal returned FFFFFFFF.", 1, kTeardown},
    {"15 the notes stream cannot be opened",
     [](FakeClient& f) {
         f.results = {{Notes()}};
         // This status is printed in hexadecimal: 765 is 2FD, so -765 shows as FFFFFD03. A failed
         // NWDSRead shows its status in decimal instead, as -601 in case 11.
         f.Fail("OpenStream", -765);
     },
     {".App1.OU.O", "/A"}, "\nError! .App1.OU.O-  FFFFFD03", 1, kTeardown},
    {"16 the report line", [](FakeClient& f) { f.results = {{Guid()}}; }, {".App1.OU.O", "/G"},
     "\n.App1.OU.O,GUID," + kGuid, 0, kTeardown},
};

// Walks the table with a new client per case and compares output, exit status, freeing calls and
// value blocks, so an end that prints the right message but frees too little or too much still
// fails.
TEST_F(RunSequence, EveryEndPrintsItsMessageAndReleasesWhatItHolds)
{
    for (const EndCase& end : kEnds) {
        SCOPED_TRACE(end.title);
        FakeClient client;
        // Has to come before the script, since a script may arm a block failure of its own, as
        // case 13 does.
        fake_memory::Reset();
        end.script(client);
        const RunOutput run = RunWith(client, end.arguments);
        EXPECT_EQ(run.printed, end.printed);
        EXPECT_EQ(run.status, end.status);
        EXPECT_EQ(client.Releases(), end.releases);
        EXPECT_EQ(fake_memory::BlocksHeld(), 0);
    }
}

// RequestAttributes returns at the first name that cannot be added, and RunCommandLine then skips
// the read. The count of 3 includes the failing call itself.
TEST_F(RunSequence, NoReadAfterARequestFailure)
{
    fake.Fail("NWDSPutAttrName", -1, 3);
    RunWith(fake, {".App1.OU.O", "/G", "/I", "/P"});
    EXPECT_EQ(fake.CallsTo("NWDSPutAttrName").size(), 3u);
    EXPECT_TRUE(fake.CallsTo("NWDSRead").empty());
}

// Switches are checked one at a time while the request is built, not all beforehand: /G is already
// in the request when /X is refused, and /D is never reached.
TEST_F(RunSequence, AnInvalidSwitchStopsTheWalkBeforeTheArgumentsAfterIt)
{
    RunWith(fake, {".App1.OU.O", "/G", "/X", "/D"});
    EXPECT_EQ(fake.CallsTo("NWDSPutAttrName"), std::vector<std::string>{"NWDSPutAttrName(112,17,App:GUID)"});
    EXPECT_TRUE(fake.CallsTo("NWDSRead").empty());
}

// A switch is a slash and one letter, with nothing before or after. The help words are here as
// well, because they count as help only in argument 1; later on they are invalid like any other
// text.
TEST_F(RunSequence, WhatIsNoSwitch)
{
    for (const std::string argument : {"/ad", "-a", "a", "/A.", "/Admin", "/AA", " /A", "/A ", "/?", "HELP", "/"}) {
        FakeClient client;
        const RunOutput run = RunWith(client, {".App1.OU.O", argument});
        EXPECT_EQ(run.printed, "\nError! .App1.OU.O- Parameter " + argument + " is invalid.");
        EXPECT_EQ(run.status, 1);
    }
}

// The eight arguments name four attributes. The first mention of each adds its request name and
// sets hitCount, which makes RequestAttributes skip the repeats, so the request runs W, G, A, I.
// The report keeps its own order, Admin, GUID, Icon, Work, whatever the order of the switches.
TEST_F(RunSequence, RequestNamesEachAttributeOnceInFirstSwitchOrder)
{
    fake.results = {{}};
    const RunOutput run = RunWith(fake, {".App1.OU.O", "/W", "/g", "/A", "/G", "/a", "/i", "/I", "/w"});
    const std::vector<std::string> expected = {
        "NWDSPutAttrName(112,17,App:Working Directory)", "NWDSPutAttrName(112,17,App:GUID)",
        "NWDSPutAttrName(112,17,App:Administrator Notes)", "NWDSPutAttrName(112,17,app:icon order)"};
    EXPECT_EQ(fake.CallsTo("NWDSPutAttrName"), expected);
    EXPECT_EQ(run.printed, "\n.App1.OU.O,Admin,None,GUID,None,Icon,None,Work,None");
    EXPECT_EQ(run.status, 0);
}

// Ties each letter to the exact name put into the request. Only that call is compared, so the
// clients need no scripted answer.
TEST_F(RunSequence, EverySwitchInBothCases)
{
    const std::vector<std::pair<char, std::string>> switches = {
        {'A', "App:Administrator Notes"}, {'D', "App:Description"},    {'G', "App:GUID"},
        {'I', "app:icon order"},          {'P', "App:Path"},           {'Q', "App:Parameters"},
        {'T', "App:Caption"},             {'V', "App:Version String"}, {'W', "App:Working Directory"}};
    for (const auto& [letter, requestName] : switches) {
        // The distance between the cases is added to the capital: 'A' is 65 and 'a' is 97 in
        // ASCII, so 32 leads from /A to /a.
        for (const char written : {letter, static_cast<char>(letter + ('a' - 'A'))}) {
            FakeClient client;
            RunWith(client, {".App1.OU.O", std::string("/") + written});
            EXPECT_EQ(client.CallsTo("NWDSPutAttrName"),
                      std::vector<std::string>{"NWDSPutAttrName(112,17," + requestName + ")"});
        }
    }
}

// The walk over switches starts at argument 2. "/A" is therefore read as an object, and no Admin
// field appears in the report, since only /D was requested.
TEST_F(RunSequence, ArgumentOneIsTheObjectNameEvenWhenItLooksLikeASwitch)
{
    fake.results = {{{"App:Description", kFakeString, {"Editor"}}}};
    const RunOutput run = RunWith(fake, {"/A", "/D"});
    EXPECT_EQ(run.printed, "\n/A,Descript,Editor");
    EXPECT_EQ(fake.CallsTo("NWDSRead"), std::vector<std::string>{"NWDSRead(112,/A,1,0,17,-1,18)"});
}

// Both buffers are set up before the first attribute name is added: 17 carries the request and 18
// takes the results, as the last two numbers of the read show.
TEST_F(RunSequence, BufferSetUpAsksFor4096BytesAndPreparesTheRequestForARead)
{
    fake.results = {{Guid()}};
    RunWith(fake, {".App1.OU.O", "/G"});
    const std::vector<std::string> expected = {
        "NWDSAllocBuf(4096)", "NWDSInitBuf(112,3,17)", "NWDSAllocBuf(4096)", "NWDSPutAttrName(112,17,App:GUID)",
        "NWDSRead(112,.App1.OU.O,1,0,17,-1,18)"};
    // Skips the four start-up calls and takes the next five. The log has to hold at least nine
    // entries for this range to exist; the GUID scripted above lets the run get past the read.
    EXPECT_EQ(std::vector<std::string>(fake.calls.begin() + 4, fake.calls.begin() + 9), expected);
}

// A name buffer of 260 bytes takes 259 characters and the closing zero. The limit is tried from
// both sides: 259 must come through uncut and 260 must be refused, not shortened, since a
// shortened name could stand for another object.
TEST_F(RunSequence, ObjectNameOf259CharactersIsCarriedWholeAndALongerOneIsRefused)
{
    const std::string longest(259, 'N');
    fake.Fail("NWDSRead", -601);
    EXPECT_EQ(RunWith(fake, {longest, "/G"}).printed, "\nError! " + longest + "- NWDSRead returned -601.");

    // The report line is printed by other code than the error message, so the longest name is
    // tried there too.
    FakeClient client;
    client.results = {{Guid()}};
    EXPECT_EQ(RunWith(client, {longest, "/G"}).printed, "\n" + longest + ",GUID," + kGuid);

    const std::string tooLong(260, 'N');
    // The refusal prints the argument itself and not the copy in the name buffer, so all 260
    // characters are expected in the message.
    FakeClient refusing;
    const RunOutput run = RunWith(refusing, {tooLong, "/G"});
    EXPECT_EQ(run.printed, "\nError! " + tooLong + "- Object name is too long.");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(refusing.calls.back(), "NWDSCreateContextHandle()") << "no buffer set-up, no release";
}

// Both texts come from the command line and must reach printf as values for "%s". Used as a
// format, the "%n" in the name would make printf write to memory.
TEST_F(RunSequence, ObjectNameAndArgumentsAreNeverAFormat)
{
    const RunOutput run = RunWith(fake, {"%s%n%x", "%d%s"});
    EXPECT_EQ(run.printed, "\nError! %s%n%x- Parameter %d%s is invalid.");
}

// A read that finds nothing is a success with no values: ReadRequestedAttributes returns before it
// asks for a count, and the requested slots print "None". /A and /a share a slot and give one
// field.
TEST_F(RunSequence, ReadFindingNothingReportsNoneWithStatus0)
{
    fake.results = {{}};
    const RunOutput run = RunWith(fake, {".App1.OU.O", "/w", "/A", "/a"});
    EXPECT_EQ(run.printed, "\n.App1.OU.O,Admin,None,Work,None");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(fake.CallsTo("NWDSGetAttrCount").empty());
    EXPECT_EQ(fake.Releases(), kTeardown);
}

// A failed count does not fail the object. The message is printed, no attribute is extracted, and
// the report follows with "None" for each requested field, so the exit status stays 0.
TEST_F(RunSequence, FailedCountPrintsItsMessageThenReportsNone)
{
    fake.results = {{Guid()}};
    fake.Fail("NWDSGetAttrCount", -1);
    const RunOutput run = RunWith(fake, {".App1.OU.O", "/G", "/I"});
    EXPECT_EQ(run.printed, "\nError! .App1.OU.O- NWDSGetAttrCount returned FFFFFFFF.\n.App1.OU.O,GUID,None,Icon,None");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(fake.CallsTo("NWDSGetAttrName").empty());
}

// The GUID has already been extracted when the second name fails, yet it is not shown: a nonzero
// result from ExtractAttributeValues makes the object count as failed, and ReportObject prints a
// report only for an object read to its end. The check after the test makes sure that the GUID's
// block was released all the same.
TEST_F(RunSequence, FailedNameFetchEndsTheRunWithoutAReport)
{
    fake.results = {{Guid(), {"App:Path", kFakeCounted, {"F:\\APPS\\WP.EXE"}}}};
    fake.Fail("NWDSGetAttrName", -1, 2);
    const RunOutput run = RunWith(fake, {".App1.OU.O", "/G", "/P"});
    EXPECT_EQ(run.printed, "\nError! .App1.OU.O- NWDSGetAttrName returned FFFFFFFF.");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(fake.Releases(), kTeardown);
    EXPECT_TRUE(fake.CallsTo("NWDSComputeAttrValSize").size() == 1) << "nothing fetched for the unnamed attribute";
}

// The complete log of a successful run, which pins the order across all stages. For each attribute
// the name comes first, then the size, then the value. The releases undo the set-up backwards:
// result buffer, request buffer, context, tables. A change that adds, drops or moves a client call
// shows up here.
TEST_F(RunSequence, RoadOfOneRun)
{
    // The client answers "App:Icon Order" while the request says "app:icon order", so the value
    // reaches its field only if a difference in case does not matter.
    fake.results = {{Guid(), {"App:Icon Order", kFakeInteger, {"3"}}}};
    const RunOutput run = RunWith(fake, {".App1.OU.O", "/G", "/I"});
    EXPECT_EQ(run.printed, "\n.App1.OU.O,GUID," + kGuid + ",Icon,3");
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> expected = {
        "NWCallsInit(0,0)",
        "QueryLocale()",
        "NWInitUnicodeTables(1,437)",
        "NWDSCreateContextHandle()",
        "NWDSAllocBuf(4096)",
        "NWDSInitBuf(112,3,17)",
        "NWDSAllocBuf(4096)",
        "NWDSPutAttrName(112,17,App:GUID)",
        "NWDSPutAttrName(112,17,app:icon order)",
        "NWDSRead(112,.App1.OU.O,1,0,17,-1,18)",
        "NWDSGetAttrCount(112,18)",
        "NWDSGetAttrName(112,18)",
        "NWDSComputeAttrValSize(112,18,9)",
        "NWDSGetAttrVal(112,18,9)",
        "NWDSGetAttrName(112,18)",
        "NWDSComputeAttrValSize(112,18,8)",
        "NWDSGetAttrVal(112,18,8)",
        "FreeBuffer(18)",
        "FreeBuffer(17)",
        "FreeContext(112)",
        "FreeUnicodeTables()",
    };
    EXPECT_EQ(fake.calls, expected);
}

// The first example is asked for as /T /P /I and answered as caption, path, icon, but printed as
// Icon, Path, Title: neither order has a say in the report. The second leaves a requested
// attribute unanswered, and the third leaves all of them so; each gap becomes "None".
TEST_F(RunSequence, WorkedExamplesOfTheReportLine)
{
    struct Example {
        std::vector<std::string> arguments;
        // What the single read returns; an empty list makes it a read that finds nothing.
        std::vector<FakeAttribute> held;
        std::string printed;
    };
    const std::vector<Example> examples = {
        {{".App1.OU.O", "/T", "/P", "/I"},
         {{"App:Caption", kFakeString, {"Word Processor"}},
          {"App:Path", kFakeCounted, {"F:\\APPS\\WP.EXE"}},
          {"App:Icon Order", kFakeInteger, {"3"}}},
         "\n.App1.OU.O,Icon,3,Path,F:\\APPS\\WP.EXE,Title,Word Processor"},
        {{".App1.OU.O", "/G", "/I"}, {Guid()}, "\n.App1.OU.O,GUID," + kGuid + ",Icon,None"},
        {{".App1.OU.O", "/w", "/A", "/a"}, {}, "\n.App1.OU.O,Admin,None,Work,None"},
    };
    for (const Example& example : examples) {
        FakeClient client;
        client.results = {example.held};
        const RunOutput run = RunWith(client, example.arguments);
        EXPECT_EQ(run.printed, example.printed);
        EXPECT_EQ(run.status, 0);
    }
}

// The names form: argument 1 "-", one object name per line of standard input.
const std::vector<std::string> kListSwitches = {"/T", "/P", "/I", "/G", "/A"};

// Reported under the field "Title", the one that /T asks for.
FakeAttribute Caption(const std::string& text)
{
    return {"App:Caption", kFakeString, {text}};
}

// Counted like the GUID; backslashes in the text are printed as they are.
FakeAttribute Path(const std::string& text)
{
    return {"App:Path", kFakeCounted, {text}};
}

// An object that can be scripted for a run of its own and again as one entry of a list, so that
// the two outputs can be compared.
struct ListedObject {
    std::string name;
    std::vector<FakeAttribute> held;  // what its one read answers
    NWStatus readFailure = 0;         // or the status its read fails with
};

// Objects that one run each reports or refuses in its own way; the second holds
// none of the first one's values.
const std::vector<ListedObject> kListedObjects = {
    {".CN=WordPro.OU=Apps.O=Acme", {Caption("Word Processor"), Path("F:\\APPS\\WP.EXE"), Notes()}},
    {".CN=Calc.OU=Apps.O=Acme", {Guid()}},
    {".CN=Gone.OU=Apps.O=Acme", {}, -601},
    {".CN=Empty.OU=Apps.O=Acme", {}},
    {".CN=Secret.OU=Apps.O=Acme", {}, -672},
    {"%s%n%x", {{"App:Icon Order", kFakeInteger, {"7"}}, Caption("%d%s")}},
    {std::string(259, 'N'), {Path("P")}},
};

// What each of kListedObjects prints in a run of its own, one after the
// other; `listing` is scripted to answer the reads of all of them in turn.
std::string EachListedObjectAlone(FakeClient& listing)
{
    std::string alone;
    std::vector<std::vector<FakeAttribute>> reads;
    // Set before the loop, because each single client copies it; with different texts the Admin
    // fields of the two ways could not agree.
    listing.notes = "note";
    // Counts the reads of the list run from 1, failing ones included, since Fail() takes the
    // number of the call.
    int read = 0;
    for (const ListedObject& object : kListedObjects) {
        FakeClient single;
        single.notes = listing.notes;
        single.results = {object.held};
        std::vector<std::string> arguments = {object.name};
        arguments.insert(arguments.end(), kListSwitches.begin(), kListSwitches.end());
        ++read;
        // A failing read uses up a call but no answer. The third and fifth objects fail, so the
        // list run is told to fail reads 3 and 5, and `reads` receives five entries for the seven
        // objects.
        if (object.readFailure != 0) {
            single.Fail("NWDSRead", object.readFailure);
            listing.Fail("NWDSRead", object.readFailure, read);
        } else {
            reads.push_back(object.held);
        }
        alone += RunWith(single, arguments).printed;
    }
    // Left until after the loop, when the answers of all objects are known and stand in the order
    // in which the list run will ask for them.
    ServeOneReadEach(listing, reads);
    return alone;
}

// A list must print the same bytes as separate runs joined together. This holds only if
// ReportObject puts the slots back to the bare request before each object; otherwise the caption
// and path of the first object would turn up in the line of the second, which has neither.
TEST_F(RunSequence, EachNameOfAListGivesTheBytesOfItsOwnRunInInputOrder)
{
    FakeClient listing;
    const std::string alone = EachListedObjectAlone(listing);
    std::string names;
    for (const ListedObject& object : kListedObjects)
        names += object.name + "\n";

    std::vector<std::string> arguments = {"-"};
    arguments.insert(arguments.end(), kListSwitches.begin(), kListSwitches.end());
    const RunOutput run = RunWithNames(listing, arguments, names);
    EXPECT_EQ(run.printed, alone);
    EXPECT_EQ(run.status, 1) << "two objects got no report line";
    EXPECT_EQ(listing.CallsTo("NWDSPutAttrName").size(), kListSwitches.size()) << "the request is made once";
    // The teardown has four calls, and they must be the very last ones, after the seventh object.
    EXPECT_EQ(std::vector<std::string>(listing.calls.end() - 4, listing.calls.end()), kTeardown);
}

// The second object holds nothing, which still counts as reported, so the status is 0.
TEST_F(RunSequence, EveryObjectOfAListReportedGivesStatus0AndOneTeardownAfterTheLast)
{
    ServeOneReadEach(fake, {{Guid()}, {}, {Caption("Calc")}});
    const RunOutput run = RunWithNames(fake, {"-", "/G", "/T"}, ".A.O\n.B.O\n.C.O\n");
    EXPECT_EQ(run.printed, "\n.A.O,GUID," + kGuid + ",Title,None\n.B.O,GUID,None,Title,None\n.C.O,GUID,None,Title,Calc");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(fake.Releases(), kTeardown);
    // The third object is read with the same buffers 17 and 18, without new set-up, and its read
    // starts from -1 again, so no iteration is carried over from the object before.
    const std::vector<std::string> lastObjectAndTeardown = {
        "NWDSRead(112,.C.O,1,0,17,-1,18)", "NWDSGetAttrCount(112,18)", "NWDSGetAttrName(112,18)",
        "NWDSComputeAttrValSize(112,18,3)", "NWDSGetAttrVal(112,18,3)", "FreeBuffer(18)",
        "FreeBuffer(17)", "FreeContext(112)", "FreeUnicodeTables()"};
    EXPECT_EQ(std::vector<std::string>(fake.calls.end() - 9, fake.calls.end()), lastObjectAndTeardown);
}

// Each object holds one GUID and so makes one call of each kind. Failing the second call, or the
// second block, therefore strikes .B.O alone, and .A.O and .C.O must keep their full lines.
TEST_F(RunSequence, AFailureOfOneObjectInTheMiddleOfAListLetsTheNextOneBeRead)
{
    struct Case {
        const char* title;
        std::function<void(FakeClient&)> script;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a value cannot be fetched", [](FakeClient& f) { f.Fail("NWDSGetAttrVal", -1, 2); },
         "\nError! .B.O- NWDSGetAttrVal returned FFFFFFFF."},
        {"its size cannot be computed", [](FakeClient& f) { f.Fail("NWDSComputeAttrValSize", 0x89FE, 2); },
         "\nError! .B.O- NWDSComputeAttrValSize returned 89FE."},
        {"no memory for a value", [](FakeClient&) { fake_memory::FailBlock(2); },
         "\nError! .B.O- Not enough memory."},
        {"its name cannot be fetched", [](FakeClient& f) { f.Fail("NWDSGetAttrName", -1, 2); },
         "\nError! .B.O- NWDSGetAttrName returned FFFFFFFF."},
        {"the read fails", [](FakeClient& f) { f.Fail("NWDSRead", -601, 2); },
         "\nError! .B.O- NWDSRead returned -601."},
    };
    for (const Case& failure : cases) {
        SCOPED_TRACE(failure.title);
        FakeClient client;
        // Starts the count of blocks afresh, so that FailBlock(2) means the block for .B.O in this
        // run.
        fake_memory::Reset();
        ServeOneReadEach(client, {{Guid()}, {Guid()}, {Guid()}});
        failure.script(client);
        const RunOutput run = RunWithNames(client, {"-", "/G"}, ".A.O\n.B.O\n.C.O\n");
        // The message stands where the report line of .B.O would have been, and no partial line
        // goes with it.
        EXPECT_EQ(run.printed, "\n.A.O,GUID," + kGuid + failure.message + "\n.C.O,GUID," + kGuid);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(client.Releases(), kTeardown);
        EXPECT_EQ(fake_memory::BlocksHeld(), 0);
    }
}

// Only the first OpenStream fails, so .A.O gets the message and .B.O, opened with the same client,
// its notes. One failed object is enough for status 1.
TEST_F(RunSequence, ANotesStreamThatCannotBeOpenedConcernsItsObjectOnly)
{
    ServeOneReadEach(fake, {{Notes()}, {Notes()}});
    fake.notes = "n";
    fake.Fail("OpenStream", -765);
    const RunOutput run = RunWithNames(fake, {"-", "/A"}, ".A.O\n.B.O\n");
    EXPECT_EQ(run.printed, "\nError! .A.O-  FFFFFD03\n.B.O,Admin,n");
    EXPECT_EQ(run.status, 1);
}

// Status -625 on a read is taken as a lost server, which gives kRunEnds where -601 gives
// kObjectFailed. The list is left at once, but through the normal return, so the teardown still
// takes place.
TEST_F(RunSequence, ALostServerEndsTheListAfterItsMessageAndTheTeardown)
{
    ServeOneReadEach(fake, {{Guid()}, {Guid()}});
    fake.Fail("NWDSRead", -625, 2);
    long unread = 0;
    const RunOutput run = RunWithNames(fake, {"-", "/G"}, ".A.O\n.B.O\n.C.O\n", &unread);
    EXPECT_EQ(run.printed, "\n.A.O,GUID," + kGuid + "\nError! .B.O- NWDSRead returned -625.");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(fake.CallsTo("NWDSRead").size(), 2u);
    // The five bytes are ".C.O" and its LF. That they are still in the stream shows that names are
    // read one by one and not collected beforehand.
    EXPECT_EQ(unread, 5) << "the line after it is not read";
    EXPECT_EQ(fake.Releases(), kTeardown);
}

// Faults of the command line or of the set-up must show before any input is consumed. The messages
// carry two hyphens in a row: the first is the object name "-", the second belongs to the message.
TEST_F(RunSequence, WhatEndsAListBeforeItsFirstNameIsRead)
{
    struct Case {
        const char* title;
        std::function<void(FakeClient&)> script;
        std::vector<std::string> arguments;
        std::string printed;
        // Grows with the progress of the run: nothing before PrepareReadBuffers, three calls when
        // the result buffer is missing, the whole teardown once both buffers exist.
        std::vector<std::string> releases;
    };
    const std::vector<Case> cases = {
        {"no switch", [](FakeClient&) {}, {"-"}, "\nError! -- Must specify a parameter.", {}},
        {"an argument is no switch", [](FakeClient&) {}, {"-", "/G", "/X"},
         "\nError! -- Parameter /X is invalid.", kTeardown},
        {"a help word after it", [](FakeClient&) {}, {"-", "/?"}, "\nError! -- Parameter /? is invalid.",
         kTeardown},
        {"a second -", [](FakeClient&) {}, {"-", "-"}, "\nError! -- Parameter - is invalid.", kTeardown},
        {"adding a name fails", [](FakeClient& f) { f.Fail("NWDSPutAttrName", -1, 2); }, {"-", "/G", "/T"},
         "\nError! --  NWDSPutAttrName returned FFFFFFFF.", kTeardown},
        {"the result buffer cannot be had", [](FakeClient& f) { f.Fail("NWDSAllocBuf", -150, 2); },
         {"-", "/G"}, "\nError! -- NWDSAllocBuf returned FFFFFF6A.", {"FreeBuffer(17)", "FreeContext(112)", "FreeUnicodeTables()"}},
        {"the client does not start", [](FakeClient& f) { f.Fail("NWCallsInit", 0x8800); }, {"-", "/G"},
         "\nNWCallsInit returned 8800", {}},
    };
    const std::string names = ".A.O\n";
    for (const Case& end : cases) {
        SCOPED_TRACE(end.title);
        FakeClient client;
        end.script(client);
        long unread = 0;
        const RunOutput run = RunWithNames(client, end.arguments, names, &unread);
        EXPECT_EQ(run.printed, end.printed);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(client.Releases(), end.releases);
        EXPECT_EQ(unread, static_cast<long>(names.size())) << "no line is read";
        EXPECT_TRUE(client.CallsTo("NWDSRead").empty());
    }
}

// Covers line ends, empty lines and the limit of 259 bytes. A CR is dropped only directly before
// an LF, so 259 bytes with CR LF still fit, while 259 bytes and a CR at the end of the input make
// 260 and are refused.
TEST_F(RunSequence, LinesOfTheListOfNames)
{
    const std::string tooLong(260, 'L');
    const std::string longest(259, 'N');
    // A refused line is shown by its first 259 bytes and three dots, so one of the 260 letters is
    // missing from the message.
    const std::string tooLongShown = "\nError! " + tooLong.substr(0, 259) + "...- Object name is too long.";
    // Serves lines that start with a full-length name and go on: the bytes after the 259th never
    // show, be they a CR, a zero byte or 100000 letters.
    const std::string longestShown = "\nError! " + longest + "...- Object name is too long.";
    struct Case {
        const char* title;
        std::string input;
        std::vector<std::string> read;  // the names read, in order
        std::string messages;           // what is printed besides their report lines
        int status;
    };
    // The last case passes a length, because a plain literal would end at its zero byte. The 16
    // bytes stop before the final LF, so .B.O there is also a last line without a line end.
    const std::vector<Case> cases = {
        {"LF", ".A.O\n.B.O\n", {".A.O", ".B.O"}, "", 0},
        {"CR LF", ".A.O\r\n.B.O\r\n", {".A.O", ".B.O"}, "", 0},
        {"empty lines, CR LF ones too", "\n.A.O\n\n\r\n.B.O\n\n", {".A.O", ".B.O"}, "", 0},
        {"a last line without its line end", ".A.O\n.B.O", {".A.O", ".B.O"}, "", 0},
        {"a last CR without LF stays in the name", ".A.O\r", {".A.O\r"}, "", 0},
        {"a CR inside a line stays in the name", ".A\r.O\n", {".A\r.O"}, "", 0},
        {"spaces stay", " .A.O \n", {" .A.O "}, "", 0},
        {"no line at all", "", {}, "", 0},
        {"only empty lines", "\n\r\n", {}, "", 0},
        {"259 bytes", longest + "\n", {longest}, "", 0},
        {"259 bytes and CR LF, then a name", longest + "\r\n.B.O\n", {longest, ".B.O"}, "", 0},
        {"a too-long line between two names", ".A.O\n" + tooLong + "\r\n.B.O\n", {".A.O", ".B.O"},
         tooLongShown, 1},
        {"259 bytes and a CR without LF are too long", ".A.O\n" + longest + "\r", {".A.O"},
         longestShown, 1},
        {"a line far longer than a name", ".A.O\n" + longest + std::string(100000, 'L') + "\n.B.O", {".A.O", ".B.O"},
         longestShown, 1},
        {"a too-long last line without its line end", ".A.O\n" + tooLong + tooLong, {".A.O"}, tooLongShown, 1},
        {"a too-long line with a zero byte after the first 259", ".A.O\n" + longest + std::string(1, '\0') + "\n",
         {".A.O"}, longestShown, 1},
        {"a zero byte", std::string(".A.O\n.X\0Y.O\n.B.O\n", 16), {".A.O", ".B.O"},
         "\nError! .X- Object name holds a zero byte.", 1},
    };
    for (const Case& lines : cases) {
        SCOPED_TRACE(lines.title);
        FakeClient client;
        // One answer for each name expected to be read; refused and empty lines cause no read and
        // get none.
        ServeOneReadEach(client, std::vector<std::vector<FakeAttribute>>(lines.read.size(), {Guid()}));
        const RunOutput run = RunWithNames(client, {"-", "/G"}, lines.input);
        std::vector<std::string> reads;
        std::string reports;
        for (const std::string& name : lines.read) {
            reads.push_back("NWDSRead(112," + name + ",1,0,17,-1,18)");
            reports += "\n" + name + ",GUID," + kGuid;
        }
        // Comparing the calls as well as the output shows that the exact bytes of a name, spaces
        // and a stray CR included, reach the client.
        EXPECT_EQ(client.CallsTo("NWDSRead"), reads);
        std::string printed = run.printed;
        // Cuts the expected message out, wherever it stands, so that what is left can be compared
        // with the report lines alone. If the message is absent, nothing is cut, and that
        // comparison may still succeed.
        if (const std::size_t message = lines.messages.empty() ? std::string::npos : printed.find(lines.messages);
            message != std::string::npos)
            printed.erase(message, lines.messages.size());
        EXPECT_EQ(printed, reports);
        // Catches a message that is missing or printed twice: the total length fits only if it
        // appears once beside the reports.
        EXPECT_EQ(run.printed.size(), reports.size() + lines.messages.size());
        EXPECT_EQ(run.status, lines.status);
        EXPECT_EQ(client.Releases(), kTeardown);
    }
}

// A line is never held whole: one of 5 MB is passed over while no allocation
// above 1 KiB can be had, and the names around it are read.
TEST_F(RunSequence, ALineFarLongerThanANameIsPassedOverInLittleMemory)
{
    ServeOneReadEach(fake, {{Guid()}, {Guid()}});
    const std::string names = ".A.O\n" + std::string(5000000, 'L') + "\n.B.O\n";
    // Switched on only now, since `names` itself takes an allocation of about 5 MB.
    fake_memory::FailAllocationsAbove(1024);
    const RunOutput run = RunWithNames(fake, {"-", "/G"}, names);
    // Lifted before the checks, so that building the expected text and any failure report is not
    // held to 1 KiB.
    fake_memory::StopFailingAllocations();
    EXPECT_EQ(run.printed, "\n.A.O,GUID," + kGuid + "\nError! " + std::string(259, 'L')
                               + "...- Object name is too long.\n.B.O,GUID," + kGuid);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(fake.CallsTo("NWDSRead").size(), 2u);
    EXPECT_EQ(fake.Releases(), kTeardown);
}

// ReadNameLine answers kNone both at the end of the input and on a read error. Only the ferror
// test after the loop tells them apart, and without it this run would pass as an empty list with
// status 0.
TEST_F(RunSequence, StandardInputThatCannotBeReadIsAFailureNotAnEmptyList)
{
    // Opened for writing only, so the first attempt to read from it fails with an error and not
    // with a plain end of file.
    std::FILE* unreadable = std::fopen("/dev/null", "w");
    ASSERT_NE(unreadable, nullptr);
    const RunOutput run = RunWith(fake, {"-", "/G"}, unreadable);
    std::fclose(unreadable);
    EXPECT_EQ(run.printed, "\nError! -- The list of names cannot be read.");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(fake.Releases(), kTeardown);
}

// A standard output that cannot be written ends each form with status 1 and
// one line on standard error after the teardown; a list is left at the first
// object whose output cannot be written out.
TEST_F(RunSequence, AStandardOutputThatCannotBeWrittenEndsTheRun)
{
    // Two lines of equal length, 21 bytes each with the LF, so half of the 42 bytes is what
    // remains after one line.
    const std::string names = ".CN=A.OU=Apps.O=Acme\n.CN=B.OU=Apps.O=Acme\n";
    const struct {
        std::vector<std::string> arguments;
        // One read in each form that gets to an object, although two could be read: the output is
        // written out after the first object, and that failure stops the rest.
        std::size_t reads;
        std::size_t listings;
        // Bytes left in the list of names. Forms other than "-" do not touch it, so all of it
        // remains.
        long unread;
        std::vector<std::string> releases;
    } cases[] = {
        {{".CN=A.OU=Apps.O=Acme", "/G"}, 1, 0, static_cast<long>(names.size()), kTeardown},
        {{"-", "/G"}, 1, 0, static_cast<long>(names.size()) / 2, kTeardown},
        {{"*.OU=Apps.O=Acme", "/G"}, 1, 1, static_cast<long>(names.size()), kTeardown},
        {{"/?"}, 0, 0, static_cast<long>(names.size()), {}},
    };
    for (const auto& form : cases) {
        SCOPED_TRACE(form.arguments.front());
        FakeClient client;
        client.listedNames = {".CN=A.OU=Apps.O=Acme", ".CN=B.OU=Apps.O=Acme"};
        ServeOneReadEach(client, {{Guid()}, {Guid()}});
        long unread = 0;
        const RunOutput run = RunWithNames(client, form.arguments, names, &unread, RunOnAFullDevice);
        // The reason is the text for the errno kept from the first failure. RunKavorine prints it
        // once, after RunCommandLine has returned, and turns whatever status that gave into 1.
        EXPECT_EQ(run.printed, "kavorine: standard output: No space left on device\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(client.CallsTo("NWDSRead").size(), form.reads);
        EXPECT_EQ(unread, form.unread);
        EXPECT_EQ(client.CallsTo("ListContainer").size(), form.listings);
        EXPECT_EQ(client.Releases(), form.releases);
    }
}

// The container form: argument 1 "*." and a container's name; the client lists
// the container's objects, one name a call.
TEST_F(RunSequence, EachObjectOfAContainerGivesTheBytesOfItsOwnRunInTheListingsOrder)
{
    FakeClient listing;
    const std::string alone = EachListedObjectAlone(listing);
    // Creates an empty list to fill. While the optional is unset, the client counts as one that
    // cannot list containers.
    listing.listedNames.emplace();
    for (const ListedObject& object : kListedObjects)
        listing.listedNames->push_back(object.name);

    std::vector<std::string> arguments = {"*.OU=Apps.O=Acme"};
    arguments.insert(arguments.end(), kListSwitches.begin(), kListSwitches.end());
    const RunOutput run = RunWith(listing, arguments);
    EXPECT_EQ(run.printed, alone);
    EXPECT_EQ(run.status, 1) << "two objects got no report line";
    EXPECT_EQ(listing.CallsTo("NWDSPutAttrName").size(), kListSwitches.size()) << "the request is made once";
    const std::vector<std::string> listings = listing.CallsTo("ListContainer");
    // Stops the test on a wrong count, since front() and back() below need a list that is not
    // empty. Seven objects take seven calls: the handle returned with the last name already ends
    // the loop, so no further call is made to find the end.
    ASSERT_EQ(listings.size(), kListedObjects.size());
    // The "*." is stripped before the name goes to the client, and the first call starts from -1.
    EXPECT_EQ(listings.front(), "ListContainer(112,OU=Apps.O=Acme,17,-1)");
    // The later calls pass back the handle that the client left behind, here the one from the
    // sixth call.
    EXPECT_EQ(listings.back(), "ListContainer(112,OU=Apps.O=Acme,17,206)");
    EXPECT_EQ(std::vector<std::string>(listing.calls.end() - 4, listing.calls.end()), kTeardown);
}

// Sets apart what costs one entry from what ends the listing. A name that is too long or
// unreadable, or a failed read, gives a message and status 1, and the next object follows; any
// other ListContainer status, or a lost server, stops there. An empty container prints nothing and
// is a success.
TEST_F(RunSequence, WhatAContainerListingPrintsAndWhereItEnds)
{
    const std::string name = "*.OU=Apps.O=Acme";
    // The lines of the first and third objects, which surround whatever a case does to the second.
    const std::string a = "\n.CN=A.OU=Apps.O=Acme,GUID," + kGuid;
    const std::string c = "\n.CN=C.OU=Apps.O=Acme,GUID," + kGuid;
    const std::vector<EndCase> cases = {
        {"every object reported", [](FakeClient&) {}, {name, "/G"},
         a + "\n.CN=B.OU=Apps.O=Acme,GUID," + kGuid + c, 0, kTeardown},
        {"an empty container", [](FakeClient& f) { f.listedNames->clear(); }, {name, "/G"}, "", 0, kTeardown},
        {"a read fails for one object", [](FakeClient& f) { f.Fail("NWDSRead", -601, 2); }, {name, "/G"},
         a + "\nError! .CN=B.OU=Apps.O=Acme- NWDSRead returned -601." + c, 1, kTeardown},
        {"one listed name does not fit", [](FakeClient& f) { f.Fail("ListContainer", kListedNameTooLong, 2); },
         {name, "/G"}, a + "\nError! " + name + "- A listed object's name is too long." + c, 1, kTeardown},
        {"one listed object has no name", [](FakeClient& f) { f.Fail("ListContainer", kListedNameUnreadable, 2); },
         {name, "/G"}, a + "\nError! " + name + "- A listed object has no name that can be read." + c, 1, kTeardown},
        {"the server is lost", [](FakeClient& f) { f.Fail("NWDSRead", -625, 2); }, {name, "/G"},
         a + "\nError! .CN=B.OU=Apps.O=Acme- NWDSRead returned -625.", 1, kTeardown},
        {"the container cannot be listed", [](FakeClient& f) { f.Fail("ListContainer", -601); }, {name, "/G"},
         "\nError! " + name + "- ListContainer returned -601.", 1, kTeardown},
        {"the listing fails after an object", [](FakeClient& f) { f.Fail("ListContainer", -625, 2); },
         {name, "/G"}, a + "\nError! " + name + "- ListContainer returned -625.", 1, kTeardown},
        {"a client that cannot list", [](FakeClient& f) { f.listedNames.reset(); }, {name, "/G"},
         "\nError! " + name + "- This NetWare client cannot list a container.", 1, kTeardown},
        {"an argument is no switch", [](FakeClient&) {}, {name, "/G", "/X"},
         "\nError! " + name + "- Parameter /X is invalid.", 1, kTeardown},
        {"a second container", [](FakeClient&) {}, {name, name}, "\nError! " + name + "- Parameter " + name +
         " is invalid.", 1, kTeardown},
        {"no switch", [](FakeClient&) {}, {name}, "\nError! " + name + "- Must specify a parameter.", 1, {}},
    };
    for (const EndCase& listing : cases) {
        SCOPED_TRACE(listing.title);
        FakeClient client;
        // Done for each case, as the scripts run one after another within a single test.
        fake_memory::Reset();
        client.listedNames = {".CN=A.OU=Apps.O=Acme", ".CN=B.OU=Apps.O=Acme", ".CN=C.OU=Apps.O=Acme"};
        ServeOneReadEach(client, {{Guid()}, {Guid()}, {Guid()}});
        // Comes after the defaults, because some scripts empty or remove the names set above; the
        // other way round the defaults would bring them back.
        listing.script(client);
        const RunOutput run = RunWith(client, listing.arguments);
        EXPECT_EQ(run.printed, listing.printed);
        EXPECT_EQ(run.status, listing.status);
        // Even a client without ListContainer gets the full teardown: that is noticed only after
        // the buffers and the request have been set up. Only the case without a switch ends
        // earlier and frees nothing.
        EXPECT_EQ(client.Releases(), listing.releases);
    }
}

}  // namespace
