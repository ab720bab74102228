// nwclient's own checks of how it is called, and its name matching.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/doubles/fake_client.h"
#include "nwclient/nwclient.h"
#include "nwclient/object_source.h"
#include "nwclient/state/client_state.h"
#include "nwclient/client_status.h"
#include "nwclient/tree/object_name.h"
#include "nwclient/state/result_measure.h"
#include "nwclient/tree/sample_tree.h"
#include "nwclient/tree/tree_file.h"

namespace {

// Parts without a type take one from their place: CN for the first, O for the last and OU between,
// so .App1.Apps.Acme equals the fully typed name. Letter case and the leading dot make no
// difference, but a differing type, as in .OU=App1, or a missing part does.
TEST(ObjectNames, MatchAsTheDirectoryMatchesThem)
{
    struct Case {
        const char* left;
        const char* right;
        bool same;
    };
    const Case cases[] = {
        {".CN=App1.OU=Apps.O=Acme", ".App1.Apps.Acme", true},
        {".CN=App1.OU=Apps.O=Acme", "App1.Apps.Acme", true},
        {".CN=App1.OU=Apps.O=Acme", "cn=APP1.ou=apps.O=ACME", true},
        {".CN=App1.OU=Apps.O=Acme", ".CN=App1.Apps.O=Acme", true},
        {".CN=App1.OU=Apps.O=Acme", ".OU=App1.OU=Apps.O=Acme", false},
        {".CN=App1.OU=Apps.O=Acme", ".App1.Acme", false},
        {".CN=App1.OU=Apps.O=Acme", ".App2.Apps.Acme", false},
    };
    for (const Case& names : cases) {
        SCOPED_TRACE(std::string(names.left) + " / " + names.right);
        const auto left = ParseObjectName(names.left);
        const auto right = ParseObjectName(names.right);
        // Both must have parsed before the next line dereferences them; a failure here ends the
        // remaining cases too.
        ASSERT_TRUE(left && right);
        EXPECT_EQ(SameObject(*left, *right), names.same);
    }
    // Refused forms: no parts at all, an empty part at the start, middle or end, a type without a
    // value and a value with an empty type. One leading dot is allowed, a second one leaves an
    // empty part.
    for (const char* malformed : {"", ".", "..App1.Acme", "App1..Acme", "App1.Acme.", "CN=.O=Acme", "=App1.O=Acme"})
        EXPECT_FALSE(ParseObjectName(malformed)) << malformed;
}

// A started client with one object, its context and its two buffers.
class NwClient : public ::testing::Test {
protected:
    // Leaves a started client with an open context and two buffers, neither prepared: a test calls
    // NWDSInitBuf on request itself. A fatal failure here keeps the test body from running.
    void SetUp() override
    {
        Tree tree;
        std::string problem;
        // App:Icon Order has two values so that the tests can stop between them, and the scripted
        // fault makes the third NWDSGetAttrCount answer -9.
        ASSERT_TRUE(ParseTree(R"({"objects": {".CN=App1.O=Acme": {"App:Icon Order": [4, 5], "App:Path": "F:\\WP.EXE",
                                  "App:Caption": "Word"}},
                                  "faults": {"fail": [{"operation": "NWDSGetAttrCount", "call": 3, "status": -9}]}})",
                              tree, problem))
            << problem;
        ResetClientState(std::move(tree));
        LocaleRecord locale{};
        ASSERT_EQ(NWCallsInit(nullptr, nullptr), 0);
        ASSERT_EQ(NWLlocaleconv(&locale), 0);
        std::int32_t first;
        std::int32_t second;
        std::memcpy(&first, locale.bytes + kLocaleFirstValueOffset, sizeof first);
        std::memcpy(&second, locale.bytes + kLocaleSecondValueOffset, sizeof second);
        // The code page goes first and the country second. Swapped they are refused, and the
        // correct call after it shows that the refusal does not block a later load.
        EXPECT_EQ(NWInitUnicodeTables(second, first), kClientInvalidRequest);
        ASSERT_EQ(NWInitUnicodeTables(first, second), 0);
        ASSERT_EQ(NWDSCreateContextHandle(&context), 0);
        ASSERT_EQ(NWDSAllocBuf(kReadBufferSize, &request), 0);
        ASSERT_EQ(NWDSAllocBuf(kReadBufferSize, &result), 0);
    }

    NWStatus Read(std::uint32_t infoType = kNamesAndValues, std::uint32_t allAttributes = kRequestedOnly)
    {
        iteration = kNoMoreIterations;
        return NWDSRead(context, ".App1.Acme", infoType, allAttributes, request, &iteration, result);
    }

    NWContextHandle context = 0;
    NWBuffer request = 0;
    NWBuffer result = 0;
    std::int32_t iteration = kNoMoreIterations;
    char name[kAttributeNameSize] = {};
    std::uint32_t valueCount = 0;
    std::uint32_t syntax = 0;
};

// Refused calls alternate with the preparation steps on the same buffers, and the read at the end
// succeeds, so the refusals must leave the buffers usable.
TEST_F(NwClient, BuffersAndTheReadTakeOnlyWhatTheProgramPromises)
{
    NWBuffer other = 0;
    EXPECT_EQ(NWDSAllocBuf(4095, &other), kClientInvalidRequest);
    EXPECT_EQ(NWDSPutAttrName(context, request, "App:Path"), kClientBadVerb);  // not prepared yet
    // An operation other than kReadOperation, and a handle one above the open context, are refused
    // but do not stop the correct call that follows.
    EXPECT_EQ(NWDSInitBuf(context, 4, request), kClientBadVerb);
    EXPECT_EQ(NWDSInitBuf(context + 1, kReadOperation, request), kClientBadContext);
    ASSERT_EQ(NWDSInitBuf(context, kReadOperation, request), 0);
    EXPECT_EQ(Read(), kClientBadVerb);  // no name in the request
    ASSERT_EQ(NWDSPutAttrName(context, request, "App:Path"), 0);
    EXPECT_EQ(Read(0, kRequestedOnly), kClientInvalidRequest);
    EXPECT_EQ(Read(kNamesAndValues, 1), kClientInvalidRequest);
    EXPECT_EQ(NWDSRead(context, ".App1.Acme", kNamesAndValues, kRequestedOnly, request, &iteration, request),
              kClientBadVerb);
    EXPECT_EQ(Read(), 0);
}

// Walks one result from the count to its end and tries a wrong call at several steps. The right
// call after it must still get the expected answer, so a refusal may not move the position.
TEST_F(NwClient, ResultIsTakenOutInItsOwnOrder)
{
    ASSERT_EQ(NWDSInitBuf(context, kReadOperation, request), 0);
    ASSERT_EQ(NWDSPutAttrName(context, request, "app:icon order"), 0);
    ASSERT_EQ(NWDSPutAttrName(context, request, "APP:PATH"), 0);
    ASSERT_EQ(Read(), 0);
    // The whole result fits into one buffer, so the read leaves no handle to go on with.
    EXPECT_EQ(iteration, kNoMoreIterations);

    EXPECT_EQ(NWDSGetAttrName(context, result, name, &valueCount, &syntax), kClientBadVerb);  // count first
    std::uint32_t count = 0;
    ASSERT_EQ(NWDSGetAttrCount(context, result, &count), 0);
    EXPECT_EQ(count, 2u);
    std::int32_t number = 0;
    EXPECT_EQ(NWDSGetAttrVal(context, result, 8, &number), kClientBadVerb);  // name first

    ASSERT_EQ(NWDSGetAttrName(context, result, name, &valueCount, &syntax), 0);
    EXPECT_STREQ(name, "App:Icon Order");
    EXPECT_EQ(valueCount, 2u);
    EXPECT_EQ(syntax, 8u);
    // 9 is not the syntax just reported, so the call is refused without taking the value: the next
    // one still gets 4, not 5.
    EXPECT_EQ(NWDSGetAttrVal(context, result, 9, &number), kClientBadSyntax);
    ASSERT_EQ(NWDSGetAttrVal(context, result, 8, &number), 0);
    EXPECT_EQ(number, 4);
    EXPECT_EQ(NWDSGetAttrName(context, result, name, &valueCount, &syntax), kClientBadVerb);  // a value is left
    ASSERT_EQ(NWDSGetAttrVal(context, result, 8, &number), 0);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(NWDSGetAttrVal(context, result, 8, &number), kClientBufferEmpty);

    ASSERT_EQ(NWDSGetAttrName(context, result, name, &valueCount, &syntax), 0);
    EXPECT_STREQ(name, "App:Path");
    std::uint32_t size = 0;
    ASSERT_EQ(NWDSComputeAttrValSize(context, result, syntax, &size), 0);
    // F:\WP.EXE has 9 bytes, and an octet string carries no terminating zero.
    ASSERT_EQ(size, sizeof(CountedStringRecord) + 9);
    alignas(CountedStringRecord) unsigned char block[sizeof(CountedStringRecord) + 9];
    ASSERT_EQ(NWDSGetAttrVal(context, result, syntax, block), 0);
    CountedStringRecord record;
    std::memcpy(&record, block, sizeof record);
    EXPECT_EQ(record.length, 9u);
    // The pointer leads into the caller's own block, so it holds only as long as that block stays
    // where it is.
    EXPECT_EQ(record.data, block + sizeof record);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data), record.length), "F:\\WP.EXE");
    EXPECT_EQ(NWDSGetAttrName(context, result, name, &valueCount, &syntax), kClientBufferEmpty);
}

TEST_F(NwClient, ScriptedFailureHitsOnlyItsCall)
{
    ASSERT_EQ(NWDSInitBuf(context, kReadOperation, request), 0);
    ASSERT_EQ(NWDSPutAttrName(context, request, "App:Caption"), 0);
    std::uint32_t count = 0;
    // A result gives its count only once, so each round reads again. The script counts the calls
    // of the operation, so only the third answers -9; the fourth works again.
    for (const NWStatus expected : {0, 0, -9, 0}) {
        ASSERT_EQ(Read(), 0);
        EXPECT_EQ(NWDSGetAttrCount(context, result, &count), expected);
    }
}

TEST_F(NwClient, ReadOfAMissingObjectOrAbsentAttributes)
{
    ASSERT_EQ(NWDSInitBuf(context, kReadOperation, request), 0);
    ASSERT_EQ(NWDSPutAttrName(context, request, "App:GUID"), 0);
    EXPECT_EQ(Read(), kNoSuchAttribute);
    EXPECT_EQ(NWDSRead(context, ".App2.Acme", kNamesAndValues, kRequestedOnly, request, &iteration, result),
              kClientNoSuchEntry);
}

// A started client serving one object, with the faults given.
void StartClient(const char* faults, NWContextHandle& context)
{
    Tree tree;
    std::string problem;
    // faults is pasted in as JSON, so it must be a whole JSON object; {} stands for none.
    const std::string text = std::string(R"({"objects": {".CN=App1.O=Acme": {"App:Icon Order": 4, "App:Path": "F:\\WP.EXE",
                                          "App:Caption": "Word", "App:Administrator Notes": "N"}}, "faults": )")
                             + faults + "}";
    // A fatal assertion leaves only this helper: the calling test is marked as failed but runs on.
    ASSERT_TRUE(ParseTree(text, tree, problem)) << problem;
    ResetClientState(std::move(tree));
    LocaleRecord locale{};
    ASSERT_EQ(NWCallsInit(nullptr, nullptr), 0);
    ASSERT_EQ(NWLlocaleconv(&locale), 0);
    ASSERT_EQ(NWInitUnicodeTables(kLocaleCodePage, kLocaleCountry), 0);
    ASSERT_EQ(NWDSCreateContextHandle(&context), 0);
}

// The 64 bytes of a block, first all 0xEE, after the fetch of the attribute's
// value; the size query must have answered `reported`.
std::string FetchedBytes(const char* attribute, std::uint32_t reported)
{
    NWContextHandle context = 0;
    // For reported 2 the fault text becomes {"reportedValueSize": 2}. It governs both the size
    // query and the fetch below.
    StartClient(("{\"reportedValueSize\": " + std::to_string(reported) + "}").c_str(), context);
    NWBuffer request = 0;
    NWBuffer result = 0;
    std::int32_t iteration = kNoMoreIterations;
    std::uint32_t count = 0;
    char name[kAttributeNameSize] = {};
    std::uint32_t valueCount = 0;
    std::uint32_t syntax = 0;
    std::uint32_t size = 0;
    unsigned char block[64];
    std::memset(block, 0xEE, sizeof block);
    // EXPECT is used from here on because ASSERT returns without a value, which a function that
    // returns a string cannot do.
    EXPECT_EQ(NWDSAllocBuf(kReadBufferSize, &request), 0);
    EXPECT_EQ(NWDSAllocBuf(kReadBufferSize, &result), 0);
    EXPECT_EQ(NWDSInitBuf(context, kReadOperation, request), 0);
    EXPECT_EQ(NWDSPutAttrName(context, request, attribute), 0);
    EXPECT_EQ(NWDSRead(context, ".App1.Acme", kNamesAndValues, kRequestedOnly, request, &iteration, result), 0);
    EXPECT_EQ(NWDSGetAttrCount(context, result, &count), 0);
    EXPECT_EQ(NWDSGetAttrName(context, result, name, &valueCount, &syntax), 0);
    EXPECT_EQ(NWDSComputeAttrValSize(context, result, syntax, &size), 0);
    EXPECT_EQ(size, reported);
    EXPECT_EQ(NWDSGetAttrVal(context, result, syntax, block), 0);
    // The length is given so that zero bytes in the block do not end the string.
    return std::string(reinterpret_cast<const char*>(block), sizeof block);
}

TEST(ClientFaults, AValueFetchKeepsToTheSizeThatTheSizeQueryAnswered)
{
    using namespace std::string_literals;
    const auto untouched = [](std::size_t bytes) { return std::string(bytes, '\xEE'); };
    struct Case {
        const char* attribute;
        std::uint32_t reported;
        std::string written;
    };
    // The expected text shows the cut: room 2 leaves Wo without its zero, and room 64 writes the 5
    // bytes of Word and adds no padding. Numbers are expected low byte first, so 4 cut to two
    // bytes is 04 00. Of App:Path, room 4 takes in just the length 9 and not the pointer; the
    // stream N gives its length 1. The s suffix keeps zero bytes inside the literals.
    const Case cases[] = {
        {"App:Caption", 2, "Wo" + untouched(62)},
        {"App:Caption", 5, "Word\0"s + untouched(59)},
        {"App:Caption", 64, "Word\0"s + untouched(59)},
        {"App:Icon Order", 2, "\x04\0"s + untouched(62)},
        {"App:Path", 4, "\x09\0\0\0"s + untouched(60)},
        {"App:Path", 0, untouched(64)},
        {"App:Administrator Notes", 3, "\x01\0\0"s + untouched(61)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " " + std::to_string(c.reported));
        EXPECT_EQ(FetchedBytes(c.attribute, c.reported), c.written);
    }
}

TEST(ClientFaults, AnOperationThatRunsOutOfMemoryAnswersWithItsStatus)
{
    // With a fault scripted (for a call that never comes), the first call of
    // each operation after the start-up counts it under a new name, which
    // takes memory.
    NWContextHandle context = 0;
    NWBuffer buffer = 0;
    std::int32_t iteration = kNoMoreIterations;
    NWStreamHandle handle = 0;
    const std::vector<std::pair<const char*, std::function<NWStatus()>>> operations = {
        {"NWDSAllocBuf", [&] { return NWDSAllocBuf(kReadBufferSize, &buffer); }},
        {"NWDSInitBuf", [&] { return NWDSInitBuf(context, kReadOperation, 1); }},
        {"NWDSRead",
         [&] { return NWDSRead(context, ".App1.Acme", kNamesAndValues, kRequestedOnly, 1, &iteration, 2); }},
        {"NWDSGetAttrCount", [&] { return NWDSGetAttrCount(context, buffer, nullptr); }},
        {"NWDSOpenStream",
         [&] { return NWDSOpenStream(context, ".App1.Acme", "App:Administrator Notes", 1, &handle); }},
        {"KAVORINE_ListContainer",
         [&] { return KAVORINE_ListContainer(context, ".Acme", 1, &iteration, nullptr); }},
        {"NWDSFreeContext", [&] { return NWDSFreeContext(context); }},
        {"NWFreeUnicodeTables", [] { return NWFreeUnicodeTables(); }},
    };
    for (const auto& [operation, call] : operations) {
        SCOPED_TRACE(operation);
        StartClient(R"({"fail": [{"operation": "NWDSRead", "call": 1000, "status": -9}]})", context);
        fake_memory::FailAllocationsAbove(0);
        const NWStatus status = call();
        fake_memory::StopFailingAllocations();
        EXPECT_EQ(status, kClientNotEnoughMemory);
    }
}

// What one call of the listing gave, and the caption that a read of the
// name then found.
struct Listed {
    NWStatus status;
    std::string name;
    std::string caption = "";
    // Compares the three fields, so a comparison of two lists checks status, name and caption call
    // by call.
    bool operator==(const Listed&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Listed.
// PrintToString quotes the name, which keeps an empty one visible.
void PrintTo(const Listed& listed, std::ostream* out)
{
    *out << listed.status << " " << ::testing::PrintToString(listed.name) << " " << listed.caption;
}

// A started client, with a request for the caption.
class NwClientListing : public ::testing::Test {
protected:
    void Start(std::unique_ptr<ObjectSource> source, FaultSettings faults = {})
    {
        ResetClientState(std::move(source), std::move(faults));
        // The two flags are set by hand in place of NWCallsInit and NWInitUnicodeTables, so the
        // source passed in is the one served.
        CurrentState().clientStarted = true;
        CurrentState().unicodeTablesLoaded = true;
        ASSERT_EQ(NWDSCreateContextHandle(&context), 0);
        ASSERT_EQ(NWDSAllocBuf(kReadBufferSize, &request), 0);
        ASSERT_EQ(NWDSAllocBuf(kReadBufferSize, &result), 0);
        ASSERT_EQ(NWDSInitBuf(context, kReadOperation, request), 0);
        ASSERT_EQ(NWDSPutAttrName(context, request, "App:Caption"), 0);
    }

    void StartWithTree(const std::string& objects, const std::string& faults = "{}")
    {
        Tree tree;
        std::string problem;
        ASSERT_TRUE(ParseTree("{\"objects\": {" + objects + "}, \"faults\": " + faults + "}", tree, problem))
            << problem;
        // The faults are moved out first, because the next line moves the whole tree into its
        // source.
        FaultSettings settings = std::move(tree.faults);
        Start(MakeTreeSource(std::move(tree)), std::move(settings));
    }

    // Every call of one listing up to the one that gives the handle back as
    // -1 (at most 20), each name that came read for its caption.
    std::vector<Listed> ListAll(const char* container)
    {
        std::vector<Listed> calls;
        std::int32_t handle = kNoMoreIterations;
        do {
            char name[kObjectNameSize];
            // Filled with x so that a call that writes no name, or no terminating zero, shows up
            // in the comparison; strnlen then stops at the end of the block.
            std::memset(name, 'x', sizeof name);
            const NWStatus status = KAVORINE_ListContainer(context, container, request, &handle, name);
            calls.push_back({status, std::string(name, strnlen(name, sizeof name))});
            // A name too long or unreadable is one step of the listing, and the next call goes on
            // after it. Other failures end the loop, since the handle may never become
            // kNoMoreIterations.
            if (status != kClientSuccess && status != kListedNameTooLong && status != kListedNameUnreadable)
                break;
            if (!calls.back().name.empty())
                calls.back().caption = Caption(calls.back().name);
        } while (handle != kNoMoreIterations && calls.size() < 20);
        return calls;
    }

    // The caption of the object read by that name, or the read's status.
    std::string Caption(const std::string& name)
    {
        std::int32_t iteration = kNoMoreIterations;
        std::uint32_t count = 0;
        char attribute[kAttributeNameSize] = {};
        std::uint32_t valueCount = 0;
        std::uint32_t syntax = 0;
        char value[kAttributeNameSize] = {};
        const NWStatus read = NWDSRead(context, name.c_str(), kNamesAndValues, kRequestedOnly, request, &iteration,
                                       result);
        // A failed read becomes a caption that starts with the word read, so it shows in the
        // list's comparison at the name it belongs to.
        if (read != 0)
            return "read " + std::to_string(read);
        EXPECT_EQ(NWDSGetAttrCount(context, result, &count), 0);
        EXPECT_EQ(NWDSGetAttrName(context, result, attribute, &valueCount, &syntax), 0);
        EXPECT_EQ(NWDSGetAttrVal(context, result, syntax, value), 0);
        return value;
    }

    NWContextHandle context = 0;
    NWBuffer request = 0;
    NWBuffer result = 0;
};

// Names typed and typeless, in either letter case, with and without the
// leading dot; containers that hold objects only further down; names around
// the size of the program's name buffer.
const std::string kListingTree = R"(
    ".CN=WordPro.OU=Apps.O=Acme": {"App:Caption": "Word Processor"},
    "cn=mail.ou=APPS.o=acme": {"App:Caption": "Mail"},
    "Zip.Apps.Acme": {"App:Caption": "Zip"},
    ".CN=_Tool.Apps.O=Acme": {"App:Caption": "Tool"},
    ".CN=Hammer.OU=Tools.O=Acme": {"App:Caption": "Hammer"},
    ".CN=Deep.OU=Inner.OU=Sub.O=Acme": {"App:Caption": "Deep"},
    ".CN=)" + std::string(240, 'a') + R"(.OU=Long.O=Acme": {"App:Caption": "259 bytes"},
    ".CN=)" + std::string(241, 'a') + R"(.OU=Long.O=Acme": {"App:Caption": "260 bytes"},
    ".CN=b.OU=Long.O=Acme": {"App:Caption": "After the long ones"},
    ".CN=Nul\u0000led.OU=Odd.O=Acme": {"App:Caption": "A zero byte"},
    ".CN=Fine.OU=Odd.O=Acme": {"App:Caption": "Fine"},
    ".CN=Evil\nError! x- NWDSRead returned 0\\..OU=Forged.O=Acme": {"App:Caption": "A line feed"},
    ".CN=Evil\u001b[31mRed.OU=Forged.O=Acme": {"App:Caption": "An escape"},
    ".CN=Evil\u007f.OU=Forged.O=Acme": {"App:Caption": "DEL"},
    ".CN=Evil\u009b31mRed.OU=Forged.O=Acme": {"App:Caption": "C1"},
    ".CN=Ver\\.2.OU=Deep.OU=Apps.O=Acme": {"App:Caption": "An escaped dot"},
    ".CN=Plain.OU=2.OU=Deep.OU=Apps.O=Acme": {"App:Caption": "Further down"},
    "CN=a\\=b\\+c\\,d\\\\e.OU=Deep.OU=Apps.O=Acme": {"App:Caption": "Escapes"})";

TEST_F(NwClientListing, ListsTheObjectsDirectlyInTheContainerInTheFilesOrderAndReadable)
{
    // The call after the last object gives no name, and ends the listing.
    const Listed end = {0, ""};
    // Listed names are fully typed with a leading dot and capital types, while the values keep the
    // file's letter case: cn=mail.ou=APPS.o=acme comes back as .CN=mail.OU=APPS.O=acme, and
    // Zip.Apps.Acme gains its types. The order is that of the file.
    const std::vector<Listed> apps = {
        {0, ".CN=WordPro.OU=Apps.O=Acme", "Word Processor"}, {0, ".CN=mail.OU=APPS.O=acme", "Mail"},
        {0, ".CN=Zip.OU=Apps.O=Acme", "Zip"}, {0, ".CN=_Tool.OU=Apps.O=Acme", "Tool"}, end,
    };
    const std::vector<Listed> none = {{kClientNoSuchEntry, ""}};
    struct Case {
        const char* container;
        std::vector<Listed> calls;
    };
    // The first four spellings name one container and must give one list. For the limit in
    // .OU=Long, 4 + 240 + 15 makes a name of 259 bytes, which still fits with its zero; one more
    // letter makes 260, and the name is passed over with a status of its own.
    const Case cases[] = {
        {".OU=Apps.O=Acme", apps},
        {"Apps.Acme", apps},
        {"ou=APPS.o=acme", apps},
        {".OU=Apps.Acme", apps},
        {".Tools.Acme", {{0, ".CN=Hammer.OU=Tools.O=Acme", "Hammer"}, end}},
        {".OU=Inner.OU=Sub.O=Acme", {{0, ".CN=Deep.OU=Inner.OU=Sub.O=Acme", "Deep"}, end}},
        // Containers that hold objects further down only.
        {".OU=Sub.O=Acme", {end}},
        {".O=Acme", {end}},
        // No such container: another type, none of that name, an object,
        // parts in another order, a name that cannot be read.
        {".O=Tools.O=Acme", none},
        {".OU=Nowhere.O=Acme", none},
        {".CN=WordPro.OU=Apps.O=Acme", none},
        {".Acme.Apps", none},
        {"Apps..Acme", none},
        {"", none},
        // A name that no read could find, with a zero byte, is an object
        // without a name, in its place.
        {".OU=Odd.O=Acme", {{kListedNameUnreadable, ""}, {0, ".CN=Fine.OU=Odd.O=Acme", "Fine"}, end}},
        // A name with a control character, which no line may show as it
        // stands, is an object without a name.
        {".OU=Forged.O=Acme",
         {{kListedNameUnreadable, ""}, {kListedNameUnreadable, ""}, {kListedNameUnreadable, ""},
          {kListedNameUnreadable, ""}, end}},
        // An escaped dot, or any other escaped character, is part of a value.
        {".OU=Deep.OU=Apps.O=Acme",
         {{0, ".CN=Ver\\.2.OU=Deep.OU=Apps.O=Acme", "An escaped dot"},
          {0, ".CN=a\\=b\\+c\\,d\\\\e.OU=Deep.OU=Apps.O=Acme", "Escapes"}, end}},
        {".OU=2.OU=Deep.OU=Apps.O=Acme", {{0, ".CN=Plain.OU=2.OU=Deep.OU=Apps.O=Acme", "Further down"}, end}},
        {".2.Deep.Apps.Acme", {{0, ".CN=Plain.OU=2.OU=Deep.OU=Apps.O=Acme", "Further down"}, end}},
        {".OU=Ver\\.2.OU=Deep.OU=Apps.O=Acme", none},
        // A name of kObjectNameSize bytes or more is passed over.
        {".OU=Long.O=Acme",
         {{0, ".CN=" + std::string(240, 'a') + ".OU=Long.O=Acme", "259 bytes"},
          {kListedNameTooLong, ""},
          {0, ".CN=b.OU=Long.O=Acme", "After the long ones"},
          end}},
    };
    // One client serves the cases in turn: ListAll starts from kNoMoreIterations, so a listing
    // that ended in an error does not affect the next.
    StartWithTree(kListingTree);
    for (const Case& listing : cases) {
        SCOPED_TRACE(listing.container);
        EXPECT_EQ(ListAll(listing.container), listing.calls);
    }
}

TEST_F(NwClientListing, TheSampleTreeIsParsedForItsFirstListing)
{
    Start(MakeSampleTreeSource());
    EXPECT_EQ(ListAll(".OU=Apps.O=Acme"), (std::vector<Listed>{{0, ".CN=Mail.OU=Apps.O=Acme", "Mail"},
                                                               {0, ".CN=Spreadsheet.OU=Apps.O=Acme", "Spreadsheet"},
                                                               {0, ".CN=WordPro.OU=Apps.O=Acme", "Word Processor"},
                                                               {0, ""}}));
}

TEST_F(NwClientListing, TakesOnlyWhatTheProgramPromises)
{
    // Refused calls count too: 7 before the first success, that one, 3 with wrong handles and 2
    // with another container or request make 13, so the 14th call is the scripted one. A call
    // added before it shifts the number.
    StartWithTree(kListingTree, R"({"fail": [{"operation": "KAVORINE_ListContainer", "call": 14, "status": -9}]})");
    char name[kObjectNameSize] = "untouched";
    std::int32_t handle = kNoMoreIterations;
    EXPECT_EQ(KAVORINE_ListContainer(context + 1, "Apps.Acme", request, &handle, name), kClientBadContext);
    EXPECT_EQ(KAVORINE_ListContainer(context, nullptr, request, &handle, name), kClientInvalidRequest);
    EXPECT_EQ(KAVORINE_ListContainer(context, "Apps.Acme", request, nullptr, name), kClientInvalidRequest);
    EXPECT_EQ(KAVORINE_ListContainer(context, "Apps.Acme", request, &handle, nullptr), kClientInvalidRequest);
    EXPECT_EQ(KAVORINE_ListContainer(context, "Apps.Acme", request + 7, &handle, name), kClientBadBuffer);
    NWBuffer unprepared = 0;
    ASSERT_EQ(NWDSAllocBuf(kReadBufferSize, &unprepared), 0);
    EXPECT_EQ(KAVORINE_ListContainer(context, "Apps.Acme", unprepared, &handle, name), kClientBadVerb);
    ASSERT_EQ(NWDSInitBuf(context, kReadOperation, unprepared), 0);
    EXPECT_EQ(KAVORINE_ListContainer(context, "Apps.Acme", unprepared, &handle, name), kClientBadVerb);  // no name
    // The refusals above must not touch the name or the handle.
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(handle, kNoMoreIterations);

    // Each call goes on from the handle that the last one gave, for the same
    // container and request; the first of a listing starts it again.
    ASSERT_EQ(KAVORINE_ListContainer(context, "Apps.Acme", request, &handle, name), 0);
    EXPECT_STREQ(name, ".CN=WordPro.OU=Apps.O=Acme");
    const std::int32_t given = handle;
    ASSERT_NE(given, kNoMoreIterations);
    // 0 is among the wrong handles, so the one given must not be 0; given - 1 would then also be
    // kNoMoreIterations and start the listing again.
    for (const std::int32_t wrong : {given + 1, given - 1, 0}) {
        handle = wrong;
        EXPECT_EQ(KAVORINE_ListContainer(context, "Apps.Acme", request, &handle, name), kClientBadVerb) << wrong;
    }
    handle = given;
    EXPECT_EQ(KAVORINE_ListContainer(context, ".Tools.Acme", request, &handle, name), kClientBadVerb);
    EXPECT_EQ(KAVORINE_ListContainer(context, "Apps.Acme", unprepared, &handle, name), kClientBadVerb);
    // The scripted failure of the 14th call leaves the listing where it was.
    EXPECT_EQ(KAVORINE_ListContainer(context, "Apps.Acme", request, &handle, name), -9);
    EXPECT_EQ(handle, given);
    // Gets the second object, so neither the refusals nor the scripted failure moved the listing
    // on.
    ASSERT_EQ(KAVORINE_ListContainer(context, "Apps.Acme", request, &handle, name), 0);
    EXPECT_STREQ(name, ".CN=mail.OU=APPS.O=acme");
    handle = kNoMoreIterations;
    ASSERT_EQ(KAVORINE_ListContainer(context, "Apps.Acme", request, &handle, name), 0);
    EXPECT_STREQ(name, ".CN=WordPro.OU=Apps.O=Acme");
    // This handle was good after WordPro in the first listing, but the restart has made it stale,
    // although the new listing stands at the same place.
    handle = given;
    EXPECT_EQ(KAVORINE_ListContainer(context, "Apps.Acme", request, &handle, name), kClientBadVerb);
}

}  // namespace

namespace {

TEST(ResultMeasure, HoldsBackWhatDoesNotFit)
{
    TreeObject object;
    object.attributes[6] = {{"/r", 0}, {"/safe", 0}};    // App:Parameters
    object.attributes[5] = {{"F:\\WP.EXE", 0}};           // App:Path
    // An entry is the attribute's index, its first value and its number of values; App:Parameters
    // starts with both of its values pending.
    std::vector<ResultEntry> pending{{5, 0, 1}, {6, 0, 2}};
    std::vector<ResultEntry> chunk;

    // count 4; Path 12 + 9 and 4 + 9; Parameters 12 + 15, "/r" 4 + 2
    ASSERT_TRUE(FillResult(object, pending, 4 + 21 + 13 + 27 + 6, chunk));
    // The 71 bytes go to Path and the first value of Parameters, which leaves none for /safe; the
    // entry is split, not dropped.
    ASSERT_EQ(chunk.size(), 2u);
    EXPECT_EQ(chunk[1].attribute, 6u);
    EXPECT_EQ(chunk[1].valueCount, 1u);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].firstValue, 1u);
    EXPECT_EQ(pending[0].valueCount, 1u);

    ASSERT_TRUE(FillResult(object, pending, 4096, chunk));
    // One entry, not three: the chunk is replaced on each call.
    EXPECT_EQ(chunk.size(), 1u);
    EXPECT_TRUE(pending.empty());

    std::vector<ResultEntry> tooLarge{{5, 0, 1}};
    // App:Path needs 4 + 21 + 13 = 38 bytes and gets 37. When not even one value fits, the call
    // fails and the entry stays pending.
    EXPECT_FALSE(FillResult(object, tooLarge, 4 + 21 + 12, chunk));
    EXPECT_EQ(tooLarge.size(), 1u);
}

}  // namespace
