// KAVORINE.EXE under Wine against nwclient's three libraries: the
// exact bytes on standard output, with the C runtime's CR LF line ends, and
// the exit status of each kind of run. The tables shared with the
// end-to-end tests run here through WindowsLines.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/program_test.h"
#include "wine_process.h"

namespace {

const std::string kProgram = KAVORINE_WINDOWS_BUILD_DIR "/bin/KAVORINE.EXE";

class WineRun : public ProgramTest {
protected:
    ProcessResult RunWithInput(const std::vector<std::string>& arguments, const std::string& tree,
                               const std::optional<std::string>& input) override
    {
        return RunUnderWine(kProgram, arguments, Directory().string(), tree, input);
    }

    std::string Received(const std::string& text) const override { return WindowsLines(text); }
};

TEST_F(WineRun, UsageScreenForNoArgumentAndEachHelpWord)
{
    ExpectUsageScreenForEachHelpCommandLine();
}

TEST_F(WineRun, EachNameOnStandardInputAsItsOwnRun)
{
    ExpectEachListedNameAsItsOwnRun();
}

// A Ctrl-Z byte is a byte of a name, not the end of the list, as on Linux.
TEST_F(WineRun, ACtrlZInTheNamesIsNoEndOfTheList)
{
    const std::string tree = WriteTree(R"(".CN=App1.OU=OU.O=O": {"App:Caption": "One"},
".CN=App2.OU=OU.O=O": {"App:Caption": "Two"})");
    ExpectRun(RunWithInput({"-", "/T"}, tree, ".CN=App1.OU=OU.O=O\r\nX\x1aY\r\n.CN=App2.OU=OU.O=O\r\n"),
              WindowsLines("\n.CN=App1.OU=OU.O=O,Title,One\nError! X\x1aY- NWDSRead returned -601.\n"
                           ".CN=App2.OU=OU.O=O,Title,Two"),
              1);
}

TEST_F(WineRun, EachObjectOfAContainerAsItsOwnRun)
{
    ExpectEachObjectOfAContainerAsItsOwnRun();
}

TEST_F(WineRun, WorkedExamplesOfTheReportLine)
{
    ExpectWorkedExamplesOfTheReportLine();
}

TEST_F(WineRun, EveryEndOfTheRun)
{
    ExpectEveryEndOfTheRun();
    // No memory for a value: a 32-bit process has no block of the largest
    // size that a value can report.
    ExpectRun(Run({".App1.OU.O", "/P"}, WriteTree(kApp1, R"({"reportedValueSize": 4294967295})")),
              WindowsLines("\nError! .App1.OU.O- Not enough memory."), 1);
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
    ExpectNotesOfEverySize();
}

// A standard output that is not there, closed on this machine's side or
// given by a Windows parent as no handle, an invalid one or one that names
// nothing, is a write error in every form: status 1 and, where standard
// error is open, its line.
TEST_F(WineRun, StandardOutputThatIsNotThere)
{
    const std::string tree = WriteTree(kApp1);
    const std::string badOutput = WindowsLines("kavorine: standard output: Bad file descriptor\n");
    const std::vector<std::string> object = {".App1.OU.O", "/T"};
    const struct {
        const char* redirections;
        std::vector<std::string> arguments;
        std::string standardError;
    } closed[] = {
        {">&-", object, badOutput},
        {">&-", {"-", "/T"}, badOutput},
        {">&-", {"**.O=O", "/T"}, badOutput},
        {">&- 2>&-", object, ""},
    };
    for (const auto& run : closed) {
        SCOPED_TRACE(std::string(run.redirections) + " " + run.arguments.front());
        ExpectRun(RunUnderWineRedirected(run.redirections, kProgram, run.arguments, Directory().string(), tree,
                                         ".CN=App1.OU=OU.O=O\n"),
                  "", 1, run.standardError);
    }
    for (const char* handle : {"none", "invalid", "unnamed"}) {
        SCOPED_TRACE(handle);
        ExpectRun(RunUnderWine(KAVORINE_WINDOWS_BUILD_DIR "/test-programs/STDHAND.EXE",
                               {handle, WindowsPath(kProgram), ".App1.OU.O", "/T"}, Directory().string(), tree),
                  "", 1, badOutput);
    }
}

// A tree file that cannot be read, or that is not a regular file, fails the
// client's initialisation.
TEST_F(WineRun, TreeFileThatCannotBeParsed)
{
    const std::string path = (Directory() / "broken.json").string();
    std::ofstream(path, std::ios::binary) << "{\"objects\": ";
    const ProcessResult result = Run({".App1.OU.O", "/G"}, path);
    EXPECT_EQ(result.standardOutput, WindowsLines("\nNWCallsInit returned FFFFFFFF"));
    EXPECT_NE(result.standardError.find("broken.json"), std::string::npos) << result.standardError;
    EXPECT_EQ(result.exitStatus, 1);
    // A FIFO, which Wine gives as a pipe, is refused before it is read.
    const std::string fifo = (Directory() / "tree.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ExpectRun(Run({".App1.OU.O", "/G"}, fifo), WindowsLines("\nNWCallsInit returned FFFFFFFF"), 1,
              WindowsLines("NetWare host client: tree file " + WindowsPath(fifo) + ": not a regular file\n"));
}

}  // namespace
