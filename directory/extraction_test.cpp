// Value extraction through whole runs on a scripted client: each value kind,
// values of any length, the notes stream, values that are stepped over, and
// results held back for further reads.
#include <climits>

#include "tests/doubles/run_harness.h"

namespace {

using namespace std::string_literals;

// Fixture for runs against a scripted client. The fake memory's counters are global, so they are
// reset before each test, and after it no block may still be held.
class Extraction : public testing::Test {
protected:
    void SetUp() override { fake_memory::Reset(); }
    void TearDown() override { EXPECT_EQ(fake_memory::BlocksHeld(), 0) << "a value block was not released"; }

    // Gives the client one single read result and puts the object name ahead of the switches, so a
    // test states only its attributes and switches. Tests that need several results fill the
    // member themselves and call RunWith.
    RunOutput Run(std::vector<FakeAttribute> held, std::vector<std::string> switches)
    {
        fake.results = {std::move(held)};
        switches.insert(switches.begin(), ".App1.OU.O");
        return RunWith(fake, switches);
    }

    // A member, so that a test can set notes or failures before the run and look at the recorded
    // calls after it.
    FakeClient fake;
};

TEST_F(Extraction, CountedStringsKeepTheirBytesUpToTheLengthOrAZero)
{
    struct Case {
        std::string value;
        std::string shown;
    };
    // The s suffix keeps the zero byte inside the second value, whose text then ends at F:\AP. The
    // comma and line feed in the last value are printed as they stand, without quoting.
    const std::vector<Case> cases = {
        {"", ""},
        {"F:\\AP\0PS"s, "F:\\AP"},
        {std::string(39, 'G'), std::string(39, 'G')},
        {std::string(100, 'G'), std::string(100, 'G')},
        {"a,b\nc", "a,b\nc"},
    };
    for (const Case& c : cases) {
        // A new client for each case, so that nothing scripted or recorded carries over to the
        // next.
        FakeClient client;
        client.results = {{{"App:GUID", kFakeCounted, {c.value}}}};
        const RunOutput run = RunWith(client, {".App1.OU.O", "/G"});
        EXPECT_EQ(run.printed, "\n.App1.OU.O,GUID," + c.shown);
        EXPECT_EQ(run.status, 0);
    }
}

// The client returns the rows as Work, Ver, Par, Path and the line shows Path, Par, Ver, Work, so
// the order of arrival does not decide the order of the report. The values of 300 and 403
// characters must come out uncut.
TEST_F(Extraction, EveryCountedStringRowAndLongValuesWhole)
{
    const std::string longPath = "F:\\" + std::string(400, 'p');
    const RunOutput run = Run({{"App:Working Directory", kFakeCounted, {"F:\\WORK"}},
                               {"App:Version String", kFakeCounted, {"1.2.3"}},
                               {"App:Parameters", kFakeCounted, {std::string(300, 'q')}},
                               {"App:Path", kFakeCounted, {longPath}}},
                              {"/P", "/Q", "/V", "/W"});
    EXPECT_EQ(run.printed,
              "\n.App1.OU.O,Path," + longPath + ",Par," + std::string(300, 'q') + ",Ver,1.2.3,Work,F:\\WORK");
}

TEST_F(Extraction, DirectStringsAreFetchedIntoABlockOfTheirOwnSize)
{
    const std::string longCaption(1000, 'c');
    const RunOutput run =
        Run({{"App:Caption", kFakeString, {longCaption}}, {"App:Description", kFakeString, {""}}}, {"/T", "/D"});
    // An attribute that is present with an empty value gives an empty field, hence the two commas
    // after Descript; None is kept for attributes that did not come back.
    EXPECT_EQ(run.printed, "\n.App1.OU.O,Descript,,Title," + longCaption);
    // The size query has to stand between the name and the value, because the block is obtained
    // from its answer. The last argument is the syntax number, 3 for these strings.
    const std::vector<std::string> sizeFirst = {"NWDSGetAttrName(112,18)", "NWDSComputeAttrValSize(112,18,3)",
                                                "NWDSGetAttrVal(112,18,3)"};
    // With two switches, eleven calls come before the first attribute name, so that name is at
    // index 11.
    EXPECT_EQ(std::vector<std::string>(fake.calls.begin() + 11, fake.calls.begin() + 14), sizeFirst);
}

TEST_F(Extraction, IconOrderInSignedDecimal)
{
    // Both ends of the signed 32-bit range and the values next to zero. Printed as unsigned, -1
    // would show as 4294967295.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::to_string(INT32_MIN), "-2147483648"}, {"-1", "-1"}, {"0", "0"}, {"2147483647", "2147483647"}};
    for (const auto& [value, shown] : cases) {
        FakeClient client;
        client.results = {{{"App:Icon Order", kFakeInteger, {value}}}};
        EXPECT_EQ(RunWith(client, {".App1.OU.O", "/I"}).printed, "\n.App1.OU.O,Icon," + shown);
    }
}

TEST_F(Extraction, IconOrderIsFetchedIntoABlockOfItsOwnSizeWhateverItsSyntax)
{
    struct Case {
        FakeAttribute icon;
        std::size_t blockSize;
        std::string shown;
    };
    // The integer's block is expected to have the size of a whole CountedStringRecord, not just
    // four bytes. The string needs 101 bytes, its 100 characters and one more. Its first four
    // bytes are all 0x37, so the number is 926365495 in either byte order.
    const std::vector<Case> cases = {
        {{"App:Icon Order", kFakeInteger, {"-7"}}, sizeof(CountedStringRecord), "-7"},
        // A string where an integer belongs: its first four bytes, "7777".
        {{"App:Icon Order", kFakeString, {std::string(100, '7')}}, 101, std::to_string(0x37373737)},
    };
    for (const Case& c : cases) {
        FakeClient client;
        // Sets the last block size back to 0, so the size checked below cannot be left over from
        // the case before.
        fake_memory::Reset();
        client.results = {{c.icon}};
        const RunOutput run = RunWith(client, {".App1.OU.O", "/I"});
        EXPECT_EQ(run.printed, "\n.App1.OU.O,Icon," + c.shown);
        EXPECT_EQ(fake_memory::LastBlockSize(), c.blockSize);
        const std::string syntax = std::to_string(c.icon.syntaxId);
        // With one switch instead of two there is one call fewer ahead of the values, so index 11
        // is already the size query.
        const std::vector<std::string> sizeFirst = {"NWDSComputeAttrValSize(112,18," + syntax + ")",
                                                    "NWDSGetAttrVal(112,18," + syntax + ")"};
        EXPECT_EQ(std::vector<std::string>(client.calls.begin() + 11, client.calls.begin() + 13), sizeFirst);
    }
}

// Wrong sizes, lengths and pointers for one value of 14 characters. In each case the run still
// ends with status 0, and the text shown is limited to what lies inside the block.
TEST_F(Extraction, CountedStringTextComesOnlyFromInsideItsBlock)
{
    // Signed, because the scripted pointers are offsets from the start of the block and one of
    // them is negative.
    constexpr auto kRecordSize = static_cast<std::ptrdiff_t>(sizeof(CountedStringRecord));
    struct Case {
        const char* title;
        std::function<void(FakeClient&)> script;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"a size smaller than the value cuts the text at the block's end",
         [](FakeClient& f) { f.reportedSizes[1] = sizeof(CountedStringRecord) + 4; }, "F:\\A"},
        {"a size larger than the value", [](FakeClient& f) { f.reportedSizes[1] = 5000; }, "F:\\APPS\\WP.EXE"},
        {"a size of 0", [](FakeClient& f) { f.reportedSizes[1] = 0; }, ""},
        {"a length beyond the block", [=](FakeClient& f) { f.writtenRecords[1] = {100000, kRecordSize}; },
         "F:\\APPS\\WP.EXE"},
        {"a pointer before the block", [](FakeClient& f) { f.writtenRecords[1] = {4, -64}; }, ""},
        {"a pointer at the block's end", [=](FakeClient& f) { f.writtenRecords[1] = {4, kRecordSize + 14}; }, ""},
        {"a pointer past the block", [=](FakeClient& f) { f.writtenRecords[1] = {4, kRecordSize + 15}; }, ""},
        {"a null pointer", [](FakeClient& f) { f.writtenRecords[1] = {4, std::nullopt}; }, ""},
        {"a pointer into the block", [=](FakeClient& f) { f.writtenRecords[1] = {2, kRecordSize + 3}; }, "AP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        FakeClient client;
        client.results = {{{"App:Path", kFakeCounted, {"F:\\APPS\\WP.EXE"}}}};
        c.script(client);
        const RunOutput run = RunWith(client, {".App1.OU.O", "/P"});
        EXPECT_EQ(run.printed, "\n.App1.OU.O,Path," + c.shown);
        EXPECT_EQ(run.status, 0);
    }
}

TEST_F(Extraction, NoMemoryForAValueTextEndsTheRun)
{
    const std::vector<FakeAttribute> values = {
        {"App:GUID", kFakeCounted, {std::string(100000, 'G')}},
        {"App:Caption", kFakeString, {std::string(100000, 'C')}},
    };
    for (const FakeAttribute& value : values) {
        SCOPED_TRACE(value.name);
        FakeClient client;
        fake_memory::Reset();
        client.results = {{value}};
        // Both values of 100000 characters exceed this limit. It is lifted again before the
        // checks, so only the run works under it.
        fake_memory::FailAllocationsAbove(50000);
        const RunOutput run = RunWith(client, {".App1.OU.O", "/G", "/T"});
        fake_memory::StopFailingAllocations();
        EXPECT_EQ(run.printed, "\nError! .App1.OU.O- Not enough memory.");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(client.Releases(), kTeardown);
        EXPECT_EQ(fake_memory::BlocksHeld(), 0);
    }
}

// A name that differs only in letter case counts as not returned: the rows show None and the run
// still succeeds.
TEST_F(Extraction, ReturnedNamesMatchOnlyWithTheirExactLetterCase)
{
    const RunOutput run = Run({{"app:icon order", kFakeInteger, {"3"}}, {"APP:GUID", kFakeCounted, {"x"}}},
                              {"/I", "/G"});
    EXPECT_EQ(run.printed, "\n.App1.OU.O,GUID,None,Icon,None");
    EXPECT_EQ(run.status, 0);
}

// Makes notes of exactly the given size, with a line break as every seventh piece: NotesOf(10) is
// abcdef, carriage return, line feed, then hi.
std::string NotesOf(std::size_t size)
{
    std::string notes;
    for (std::size_t i = 0; notes.size() < size; ++i)
        notes += (i % 7 == 6) ? "\r\n"s : std::string(1, static_cast<char>('a' + i % 26));
    // The last piece may be a two-byte line break that goes one byte too far; NotesOf(7) ends with
    // the carriage return alone.
    notes.resize(size);
    return notes;
}

TEST_F(Extraction, NotesAreReadInStepsOf4096UntilAShortRead)
{
    // A full read does not show that the notes have ended, so 4096 bytes take a second read that
    // returns nothing. For 100000 bytes, 24 full reads cover 98304 and the 25th brings the
    // remaining 1696.
    const std::vector<std::pair<std::size_t, std::size_t>> sizesAndReads = {
        {0, 1}, {4095, 1}, {4096, 2}, {4097, 2}, {100000, 25}};
    for (const auto& [size, reads] : sizesAndReads) {
        SCOPED_TRACE(size);
        FakeClient client;
        client.notes = NotesOf(size);
        client.results = {{{"App:Administrator Notes", kFakeStream, {"stream"}}}};
        const RunOutput run = RunWith(client, {".App1.OU.O", "/A"});
        EXPECT_EQ(run.printed, "\n.App1.OU.O,Admin," + client.notes);
        EXPECT_EQ(run.status, 0);
        const std::vector<std::string> readCalls = client.CallsTo("ReadDescriptor");
        EXPECT_EQ(readCalls.size(), reads);
        EXPECT_EQ(readCalls.front(), "ReadDescriptor(9,4096)");
        // The read block is one byte larger than the 4096 asked for, whatever the length of the
        // notes.
        EXPECT_EQ(fake_memory::LastBlockSize(), 4097u);
    }
}

TEST_F(Extraction, NotesStreamIsOpenedReadAndClosedBeforeTheNextAttribute)
{
    fake.notes = "line one\r\nline two";
    const RunOutput run =
        Run({{"App:Administrator Notes", kFakeStream, {"stream"}}, {"App:GUID", kFakeCounted, {"g"}}}, {"/A", "/G"});
    EXPECT_EQ(run.printed, "\n.App1.OU.O,Admin,line one\r\nline two,GUID,g");
    // The stream attribute's own value is fetched first, like any other, and only then is the
    // stream opened by object and attribute name. Handle 90 becomes descriptor 9, which must be
    // closed before the next name is asked for.
    const std::vector<std::string> expected = {
        "NWDSGetAttrName(112,18)",
        "NWDSComputeAttrValSize(112,18,21)",
        "NWDSGetAttrVal(112,18,21)",
        "OpenStream(112,.App1.OU.O,App:Administrator Notes,1)",
        "OpenDescriptor(90)",
        "ReadDescriptor(9,4096)",
        "CloseDescriptor(9)",
        "NWDSGetAttrName(112,18)",
    };
    EXPECT_EQ(std::vector<std::string>(fake.calls.begin() + 11, fake.calls.begin() + 19), expected);
}

TEST_F(Extraction, NotesStopAtAShortReadOrAZeroByte)
{
    fake.notes = NotesOf(5000);
    // The first read brings 100 of the 4096 bytes asked for. That counts as the end, so the other
    // 4900 bytes are not printed.
    fake.largestRead = 100;
    EXPECT_EQ(Run({{"App:Administrator Notes", kFakeStream, {"s"}}}, {"/A"}).printed,
              "\n.App1.OU.O,Admin," + fake.notes.substr(0, 100));

    FakeClient client;
    client.notes = "before\0after"s;
    client.results = {{{"App:Administrator Notes", kFakeStream, {"s"}}}};
    EXPECT_EQ(RunWith(client, {".App1.OU.O", "/A"}).printed, "\n.App1.OU.O,Admin,before");
}

TEST_F(Extraction, NotesThatCannotBeReadEndTheRun)
{
    struct Case {
        const char* title;
        std::function<void(FakeClient&)> script;
        std::string printed;
        std::vector<std::string> releases;
    };
    const std::string prefix = "\nError! .App1.OU.O- ";
    // What is released depends on how far the run got. Once descriptor 9 exists, closing it is
    // enough; without it, stream handle 90 must be closed itself. Block 1 holds the stream value
    // and block 2 the notes, so a failure of block 1 comes before anything is opened.
    const std::vector<Case> cases = {
        {"a later read fails", [](FakeClient& f) { f.failingRead = 2; }, prefix + "Cannot read the Administrator Notes.",
         {"CloseDescriptor(9)", "FreeBuffer(18)", "FreeBuffer(17)", "FreeContext(112)", "FreeUnicodeTables()"}},
        {"the first read fails", [](FakeClient& f) { f.failingRead = 1; },
         prefix + "Cannot read the Administrator Notes.",
         {"CloseDescriptor(9)", "FreeBuffer(18)", "FreeBuffer(17)", "FreeContext(112)", "FreeUnicodeTables()"}},
        {"no descriptor for the handle", [](FakeClient& f) { f.descriptorFails = true; },
         prefix + "Cannot read the Administrator Notes.",
         {"CloseStreamHandle(90)", "FreeBuffer(18)", "FreeBuffer(17)", "FreeContext(112)", "FreeUnicodeTables()"}},
        {"no read block", [](FakeClient&) { fake_memory::FailBlock(2); }, prefix + "Not enough memory.",
         {"CloseDescriptor(9)", "FreeBuffer(18)", "FreeBuffer(17)", "FreeContext(112)", "FreeUnicodeTables()"}},
        {"no block for the stream value", [](FakeClient&) { fake_memory::FailBlock(1); }, prefix + "Not enough memory.",
         kTeardown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        FakeClient client;
        fake_memory::Reset();
        // More than two full reads, so the case that fails the second read does reach it.
        client.notes = NotesOf(10000);
        client.results = {{{"App:Administrator Notes", kFakeStream, {"s"}}}};
        // Must follow the Reset above, which would clear the failing block number that a script
        // sets.
        c.script(client);
        const RunOutput run = RunWith(client, {".App1.OU.O", "/A"});
        EXPECT_EQ(run.printed, c.printed);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(client.Releases(), c.releases);
        EXPECT_EQ(fake_memory::BlocksHeld(), 0);
    }
}

// Values that are not reported are still sized and fetched, because the result buffer is read in
// sequence: three for the path, two unknown, one with the wrong letter case and one GUID make
// seven calls of each kind.
TEST_F(Extraction, FurtherValuesAndUnknownAttributesAreSteppedOver)
{
    const RunOutput run = Run({{"App:Path", kFakeCounted, {"first", "second", "third"}},
                               {"App:Unknown", kFakeString, {"u1", "u2"}},
                               {"app:icon order", kFakeInteger, {"4"}},
                               {"App:GUID", kFakeCounted, {"g"}}},
                              {"/P", "/G", "/I"});
    EXPECT_EQ(run.printed, "\n.App1.OU.O,GUID,g,Icon,None,Path,first");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(fake.CallsTo("NWDSGetAttrVal").size(), 3u + 2u + 1u + 1u) << "every value consumed in order";
    EXPECT_EQ(fake.CallsTo("NWDSComputeAttrValSize").size(), 3u + 2u + 1u + 1u);
}

TEST_F(Extraction, AnAttributeThatWasNotRequestedIsNotReported)
{
    const RunOutput run = Run({{"App:Path", kFakeCounted, {"p"}}, {"App:GUID", kFakeCounted, {"g"}}}, {"/G"});
    EXPECT_EQ(run.printed, "\n.App1.OU.O,GUID,g");
}

TEST_F(Extraction, FailureWhileSteppingOverEndsTheRun)
{
    struct Case {
        const char* title;
        std::function<void(FakeClient&)> script;
        std::string printed;
    };
    const std::string prefix = "\nError! .App1.OU.O- ";
    // Each script fails the second size query, block or fetch, which belongs to the value being
    // stepped over. The first value was taken by then, yet only the message is printed. Status -2
    // appears in hexadecimal as FFFFFFFE.
    const std::vector<Case> cases = {
        {"size", [](FakeClient& f) { f.Fail("NWDSComputeAttrValSize", -2, 2); },
         prefix + "NWDSComputeAttrValSize returned FFFFFFFE."},
        {"memory", [](FakeClient&) { fake_memory::FailBlock(2); }, prefix + "Not enough memory."},
        {"fetch", [](FakeClient& f) { f.Fail("NWDSGetAttrVal", -3, 2); }, prefix + "NWDSGetAttrVal returned FFFFFFFD."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        FakeClient client;
        fake_memory::Reset();
        client.results = {{{"App:Path", kFakeCounted, {"first", "second"}}}};
        c.script(client);
        const RunOutput run = RunWith(client, {".App1.OU.O", "/P"});
        EXPECT_EQ(run.printed, c.printed);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(client.Releases(), kTeardown);
        EXPECT_EQ(fake_memory::BlocksHeld(), 0);
    }
}

TEST_F(Extraction, HeldBackResultsAreReadOnWithTheSameIterationValue)
{
    // The second result brings the GUID again. The value found first stays, so "later" must not
    // appear in the line.
    fake.results = {{{"App:GUID", kFakeCounted, {"g"}}},
                    {{"App:Path", kFakeCounted, {"p"}}, {"App:GUID", kFakeCounted, {"later"}}},
                    {{"App:Icon Order", kFakeInteger, {"7"}}}};
    const RunOutput run = RunWith(fake, {".App1.OU.O", "/G", "/P", "/I", "/V"});
    EXPECT_EQ(run.printed, "\n.App1.OU.O,GUID,g,Icon,7,Path,p,Ver,None");
    EXPECT_EQ(run.status, 0);
    // The first read passes -1; the following ones pass back 101 and 102 as the client wrote them.
    // A new start with -1 would read the object from the beginning again.
    const std::vector<std::string> reads = {"NWDSRead(112,.App1.OU.O,1,0,17,-1,18)",
                                            "NWDSRead(112,.App1.OU.O,1,0,17,101,18)",
                                            "NWDSRead(112,.App1.OU.O,1,0,17,102,18)"};
    EXPECT_EQ(fake.CallsTo("NWDSRead"), reads);
    EXPECT_EQ(fake.Releases(), kTeardown);
}

TEST_F(Extraction, AFailedContinuedReadEndsTheRun)
{
    fake.results = {{{"App:GUID", kFakeCounted, {"g"}}}, {{"App:Path", kFakeCounted, {"p"}}}};
    // Only the second read fails. The GUID taken from the first is not reported, and NWDSRead's
    // status is printed in decimal, unlike that of the value calls.
    fake.Fail("NWDSRead", -601, 2);
    const RunOutput run = RunWith(fake, {".App1.OU.O", "/G", "/P"});
    EXPECT_EQ(run.printed, "\nError! .App1.OU.O- NWDSRead returned -601.");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(fake.Releases(), kTeardown);
}

// An empty continued read is an end, not an error: the first result is reported, the missing path
// shows None, and the attribute count is not asked for a second time.
TEST_F(Extraction, AContinuedReadThatFindsNothingEndsTheReading)
{
    fake.results = {{{"App:GUID", kFakeCounted, {"g"}}}, {}};
    const RunOutput run = RunWith(fake, {".App1.OU.O", "/G", "/P"});
    EXPECT_EQ(run.printed, "\n.App1.OU.O,GUID,g,Path,None");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(fake.CallsTo("NWDSRead").size(), 2u);
    EXPECT_EQ(fake.CallsTo("NWDSGetAttrCount").size(), 1u);
}

}  // namespace
