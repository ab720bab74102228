// The program for this machine run as a process against tree files of the
// nwclient: the exact bytes on standard output and the exit status of each
// kind of run. The tables shared with the tests under Wine and the LDAP tests
// run here as the program prints them; the other runs are this suite's own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/program_test.h"

namespace {

ProcessResult RunKavorine(const std::vector<std::string>& arguments, const std::optional<std::string>& tree,
                          const std::optional<rlim_t>& addressSpaceLimit = std::nullopt,
                          const std::optional<std::string>& input = std::nullopt)
{
    ProcessRun run{{KAVORINE_PROGRAM}};
    run.command.insert(run.command.end(), arguments.begin(), arguments.end());
    run.notInherited = {"NWHOST_TREE"};  // without a tree file, the sample tree
    if (tree)
        run.settings = {"NWHOST_TREE=" + *tree};
    run.addressSpaceLimit = addressSpaceLimit;
    run.standardInput = input;
    return RunProcess(run);
}

class EndToEnd : public ProgramTest {
protected:
    ProcessResult RunWithInput(const std::vector<std::string>& arguments, const std::string& tree,
                               const std::optional<std::string>& input) override
    {
        return RunKavorine(arguments, tree, std::nullopt, input);
    }
};

TEST_F(EndToEnd, EachNameOnStandardInputAsItsOwnRun)
{
    ExpectEachListedNameAsItsOwnRun();
}

TEST_F(EndToEnd, EachObjectOfAContainerAsItsOwnRun)
{
    ExpectEachObjectOfAContainerAsItsOwnRun();
}

// The program reads its names as they come and shows each object's output
// before it reads the next name: a shell writes the second name only once it
// has received the first object's report line, waiting 10 s at most for it.
TEST_F(EndToEnd, EachObjectShownBeforeTheNextNameIsRead)
{
    const std::string name = ".CN=WordPro.OU=Apps.O=Acme";
    const std::string report = "\n" + name + ",Title,Word Processor";
    // The coprocess's pipes move to 3 and 4 at once: bash closes its own
    // descriptors of them as soon as the program has ended.
    const char* const conversation = R"(coproc KAVORINE { exec "$0" - /T; }
program=$KAVORINE_PID
exec 3<&"${KAVORINE[0]}" 4>&"${KAVORINE[1]}"
eval "exec ${KAVORINE[0]}<&- ${KAVORINE[1]}>&-"
printf '%s\n' "$1" >&4
IFS= read -r -d '' -t 10 -N "$2" first <&3 || exit 3
printf '%s' "$first"
printf '%s\n' "$1" >&4
exec 4>&-
cat <&3
wait "$program")";
    ProcessRun run{{"bash", "-c", conversation, KAVORINE_PROGRAM, name, std::to_string(report.size())}};
    run.notInherited = {"NWHOST_TREE"};
    run.secondsAllowed = 30;
    ExpectRun(RunProcess(run), report + report, 0);
}

// A standard output that cannot be written (/dev/full) or that was closed
// (standard error too, or not) ends every form with status 1 and, where
// standard error is open, one line there; a list is left at its first
// object, the rest of it unread (what wc counts after the program).
TEST_F(EndToEnd, StandardOutputThatCannotBeWritten)
{
    const std::string tree = WriteTree(kApp1);
    std::string names;
    while (names.size() < (std::size_t{1} << 20))
        names += ".CN=App1.OU=OU.O=O\n";
    const struct {
        const char* redirections;
        const char* standardError;
    } outputs[] = {
        {">/dev/full", "kavorine: standard output: No space left on device\n"},
        {">&-", "kavorine: standard output: Bad file descriptor\n"},
        {">&- 2>&-", ""},
    };
    for (const auto& output : outputs) {
        for (const std::vector<std::string>& arguments : {std::vector<std::string>{".App1.OU.O", "/T"},
                                                          std::vector<std::string>{"-", "/T"},
                                                          std::vector<std::string>{"*.OU=OU.O=O", "/T"},
                                                          std::vector<std::string>{"**.O=O", "/T"},
                                                          std::vector<std::string>{"/?"}}) {
            SCOPED_TRACE(std::string(output.redirections) + " " + arguments.front());
            ProcessRun run{{"bash", "-c",
                            std::string(R"("$0" "$@" )") + output.redirections + "; status=$?; wc -c; exit $status",
                            KAVORINE_PROGRAM}};
            run.command.insert(run.command.end(), arguments.begin(), arguments.end());
            run.settings = {"NWHOST_TREE=" + tree};
            run.standardInput = names;
            const ProcessResult result = RunProcess(run);
            EXPECT_EQ(result.standardError, output.standardError);
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_GT(std::stoul(result.standardOutput), names.size() - 65536) << "the list is left unread";
        }
    }
}

// A standard input that was closed is a list that cannot be read, as a
// folder is, never an empty list.
TEST_F(EndToEnd, StandardInputThatWasClosed)
{
    ProcessRun run{{"bash", "-c", R"(exec "$0" "$@" <&-)", KAVORINE_PROGRAM, "-", "/T"}};
    run.settings = {"NWHOST_TREE=" + WriteTree(kApp1)};
    ExpectRun(RunProcess(run), "\nError! -- The list of names cannot be read.", 1);
}

// A reader that leaves after 100 bytes of a list whose report lines fill the
// pipe: with SIGPIPE ignored the run ends with status 1 and its line on
// standard error; with SIGPIPE at its default the signal ends the program.
TEST_F(EndToEnd, AReaderThatLeavesEarly)
{
    const std::string notes(1024, 'n');
    const std::string tree = WriteTree(R"(".CN=App1.OU=OU.O=O": {"App:Administrator Notes": ")" + notes + "\"}");
    std::string names;
    for (int name = 0; name < 200; ++name)
        names += ".CN=App1.OU=OU.O=O\n";
    const std::string first100 = ("\n.CN=App1.OU=OU.O=O,Admin," + notes).substr(0, 100);
    const struct {
        const char* pipeSignal;
        const char* action;  // trap's: "" ignores the signal, "-" gives it its default
        int status;
        const char* error;
    } cases[] = {
        {"ignored", "", 1, "kavorine: standard output: Broken pipe\n"},
        {"at its default", "-", 128 + SIGPIPE, ""},
    };
    for (const auto& reader : cases) {
        SCOPED_TRACE(reader.pipeSignal);
        ProcessRun run{{"bash", "-c", R"(trap "$1" PIPE; "$0" - /A | head -c 100; exit "${PIPESTATUS[0]}")",
                        KAVORINE_PROGRAM, reader.action}};
        run.settings = {"NWHOST_TREE=" + tree};
        run.standardInput = names;
        run.secondsAllowed = 30;
        ExpectRun(RunProcess(run), first100, reader.status, reader.error);
    }
}

TEST_F(EndToEnd, WorkedExamplesOfTheReportLine)
{
    ExpectWorkedExamplesOfTheReportLine();
}

TEST_F(EndToEnd, EveryAttributeOfOneObjectInReportOrder)
{
    ExpectEveryAttributeOfOneObjectInReportOrder();
}

TEST_F(EndToEnd, UsageScreen)
{
    ExpectUsageScreenForEachHelpCommandLine();
}

TEST_F(EndToEnd, EveryEndOfTheRun)
{
    ExpectEveryEndOfTheRun();
}

TEST_F(EndToEnd, NoMemoryForAValue)
{
    if (KAVORINE_SANITIZED)
        GTEST_SKIP() << "the sanitizers' allocator does not run under a small address-space limit";
    const std::string tree = WriteTree(kApp1, R"({"reportedValueSize": 3000000000})");
    const ProcessResult result = RunKavorine({".App1.OU.O", "/P"}, tree, rlim_t{1} << 30);
    ExpectRun(result, "\nError! .App1.OU.O- Not enough memory.", 1);
}

// A name line is held only up to the length of the longest name: lines of
// 64 MiB, one between two names and one at the end without a line end, pass
// under an address-space limit of 16 MiB, each with its message.
TEST_F(EndToEnd, LinesFarLongerThanANameInBoundedMemory)
{
    const std::optional<rlim_t> limit = KAVORINE_SANITIZED ? std::nullopt : std::optional<rlim_t>(rlim_t{16} << 20);
    const std::string name = ".CN=App1.OU=OU.O=O";
    const std::string huge(std::size_t{64} << 20, 'L');
    const ProcessResult result =
        RunKavorine({"-", "/V"}, WriteTree(kApp1), limit, name + "\n" + huge + "\r\n" + name + "\n" + huge);
    const std::string report = "\n" + name + ",Ver,5.1";
    const std::string tooLong = "\nError! " + huge.substr(0, 259) + "...- Object name is too long.";
    ExpectRun(result, report + tooLong + report + tooLong, 1);
}

TEST_F(EndToEnd, ObjectHoldingNoneOfTheRequestedAttributes)
{
    ExpectObjectHoldingNoneOfTheRequestedAttributes();
}

TEST_F(EndToEnd, TypedAndTypelessNamesFindTheSameObject)
{
    const std::string tree = WriteTree(kApp1);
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

TEST_F(EndToEnd, NotesOfEverySizeCrossTheStreamWhole)
{
    ExpectNotesOfEverySize();
}

TEST_F(EndToEnd, LongValuesAreShownWhole)
{
    ExpectLongValuesShownWhole();
}

TEST_F(EndToEnd, ValueFormsAtTheirEdges)
{
    ExpectValueFormsAtTheirEdges();
}

TEST_F(EndToEnd, FirstValueOfAMultiValuedAttributeAndTheAttributesAfterIt)
{
    ExpectFirstValueOfEachMultiValuedAttribute();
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
        const std::string tree = WriteTree(kApp1, std::string(R"({"resultCapacity": )") + capacity + "}");
        ExpectRun(Run(arguments, tree), all, 0);
    }
    const std::string tooSmall = WriteTree(kApp1, R"({"resultCapacity": 60})");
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
        {std::string("{\"objects\": {}}\0", 16), "not a JSON text: it holds a zero byte"},
        {"{\"objects\": {\".CN=App1.O=O\": {\"App:Icon Order\": 2147483648}}}",
         "object \".CN=App1.O=O\": attribute \"App:Icon Order\" takes signed 32-bit numbers"},
        {"{\"objects\": {\".CN=App1.O=O\": {\"App:Icon Order\": -2147483649}}}",
         "object \".CN=App1.O=O\": attribute \"App:Icon Order\" takes signed 32-bit numbers"},
        {"{\"objects\": {\".CN=App1.O=O\": {\"App:Caption\": 3}}}",
         "object \".CN=App1.O=O\": attribute \"App:Caption\" takes strings"},
        {"{\"objects\": {\".CN=App1.O=O\": {\"App:Administrator Notes\": [\"a\", \"b\"]}}}",
         "object \".CN=App1.O=O\": attribute \"App:Administrator Notes\" takes one value"},
    };
    for (const Case& broken : cases) {
        SCOPED_TRACE(broken.problem);
        const std::string path = WriteFile(broken.text);
        const ProcessResult result = Run({".App1.O", "/T"}, path);
        EXPECT_EQ(result.standardOutput, "\nNWCallsInit returned FFFFFFFF");
        EXPECT_EQ(result.standardError, "NetWare host client: tree file " + path + ": " + broken.problem + "\n");
        EXPECT_EQ(result.exitStatus, 1);
    }
    // Files that are not regular files are refused before anything is read
    // from them or waits on them: a FIFO that no one writes would hold the
    // run for ever (the run is killed after 30 s), a device such as
    // /dev/zero would never end (the limit stands for the machine's memory).
    const std::string fifo = (Directory() / "tree.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = ::testing::TempDir() + "kavorine-no-such-tree.json";
    const std::optional<rlim_t> limit = KAVORINE_SANITIZED ? std::nullopt : std::optional<rlim_t>(rlim_t{1} << 30);
    const struct {
        std::string path;
        std::string problem;
    } files[] = {
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {Directory().string(), "not a regular file"},
        {missing, "cannot open: No such file or directory"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.path);
        ProcessRun run{{KAVORINE_PROGRAM, "/?"}};
        run.settings = {"NWHOST_TREE=" + file.path};
        run.addressSpaceLimit = limit;
        run.secondsAllowed = 30;
        ExpectRun(RunProcess(run), "\nNWCallsInit returned FFFFFFFF", 1,
                  "NetWare host client: tree file " + file.path + ": " + file.problem + "\n");
    }
}

// A setting that names no tree is refused before anything is opened, in a
// line that says why; a path that merely holds "://" is still a file path.
TEST_F(EndToEnd, TreeSettingsThatNameNoTree)
{
    struct Case {
        std::string setting;
        std::string error;
    };
    const Case cases[] = {
        {"", "NetWare host client: NWHOST_TREE is set but empty: unset it for the sample tree, or name a tree file "
             "or an LDAP URL\n"},
        {"http://example.com/tree.json",
         "NetWare host client: tree http://example.com/tree.json: the URL schemes taken are ldap, ldaps and ldapi\n"},
        {"FILE:///tmp/tree.json",
         "NetWare host client: tree FILE:///tmp/tree.json: the URL schemes taken are ldap, ldaps and ldapi\n"},
        {"svn+ssh://host/tree.json",
         "NetWare host client: tree svn+ssh://host/tree.json: the URL schemes taken are ldap, ldaps and ldapi\n"},
        {"ldapx://host/o=Acme",
         "NetWare host client: tree ldapx://host/o=Acme: the URL schemes taken are ldap, ldaps and ldapi\n"},
        {"./http://example.com/tree.json",
         "NetWare host client: tree file ./http://example.com/tree.json: cannot open: No such file or directory\n"},
        {"1http://example.com/tree.json",
         "NetWare host client: tree file 1http://example.com/tree.json: cannot open: No such file or directory\n"},
    };
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.setting);
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"/?"}, std::vector<std::string>{".App1.O", "/T"}}) {
            ExpectRun(RunKavorine(arguments, refused.setting), "\nNWCallsInit returned FFFFFFFF", 1, refused.error);
        }
    }
}

TEST_F(EndToEnd, SampleTreeWithoutATreeFile)
{
    ExpectRun(RunKavorine(kSampleTreeArguments, std::nullopt), kSampleTreeReport, 0);
}

// A run on the sample tree or a tree file loads no library besides the C
// library (the sanitizer build: besides its own), the LDAP module and its
// libraries least of all, by the dynamic loader's own account.
TEST_F(EndToEnd, TreeRunsLoadNoLibraryOfLdap)
{
    const std::string treeFile = WriteTree(kApp1);
    for (const std::optional<std::string>& tree : {std::optional<std::string>(), std::optional(treeFile)}) {
        SCOPED_TRACE(tree.value_or("the sample tree"));
        const std::filesystem::path accounts = Directory() / ("loader of " + std::to_string(tree.has_value()));
        std::filesystem::create_directory(accounts);
        ProcessRun run{{KAVORINE_PROGRAM, ".CN=WordPro.OU=Apps.O=Acme", "/T"}};
        run.notInherited = {"NWHOST_TREE"};
        if (tree)
            run.settings = {"NWHOST_TREE=" + *tree};
        run.settings.push_back("LD_DEBUG=files");
        run.settings.push_back("LD_DEBUG_OUTPUT=" + (accounts / "loader").string());
        EXPECT_EQ(RunProcess(run).exitStatus, tree ? 1 : 0);
        std::string loaded;
        for (const auto& entry : std::filesystem::directory_iterator(accounts)) {
            std::ifstream account(entry.path());
            for (std::string line; std::getline(account, line);) {
                const std::size_t at = line.find(" file=");
                if (at == std::string::npos)
                    continue;
                const std::string file = line.substr(at + 6, line.find(' ', at + 6) - at - 6);
                if (KAVORINE_SANITIZED ? file.find("ldap") != std::string::npos || file.find("lber") != std::string::npos
                                       : file != "libc.so.6")
                    loaded += file + " ";
            }
        }
        EXPECT_EQ(loaded, "");
    }
}

}  // namespace
