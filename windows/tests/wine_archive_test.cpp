// The release archive of the Windows program (windows/archive/archive.cmake)
// as a Windows user unpacks it: one folder for each kind of workstation with
// exactly its files, the texts with CR LF line ends, the program and the
// libraries those of the build, stripped; and the program of the folder for
// workstations without the NetWare client reading the sample tree with the
// libraries beside it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "wine_process.h"

namespace {

namespace fs = std::filesystem;

const fs::path kArchive = KAVORINE_WINDOWS_ARCHIVE;
const fs::path kPrograms = KAVORINE_WINDOWS_BUILD_DIR "/bin";
const std::string kWithClient = "with-netware-client";
const std::string kWithoutClient = "without-netware-client";

// Every line of `text` ends in CR LF, the last one too, and no CR stands alone.
bool EveryLineEndsInCrLf(const std::string& text)
{
    if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n")
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            return false;
    }
    return true;
}

// A folder's text as the archive is to hold it: its source with the
// version put in and CR LF line ends.
std::string ExpectedReadme(const std::string& folder)
{
    std::string text = ReadFile(KAVORINE_SOURCE_DIR "/windows/archive/" + folder + ".txt");
    const std::string version = "@PROJECT_VERSION@";
    text.replace(text.find(version), version.size(), KAVORINE_VERSION);
    std::string lines;
    for (char c : text)
        lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return lines;
}

class WineArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder of this process's own: the other Wine lane runs this test too.
        unpacked_ = fs::path(::testing::TempDir()) / ("kavorine-wine-archive-" + std::to_string(getpid()));
        fs::remove_all(unpacked_);
        fs::create_directories(unpacked_);
        ASSERT_TRUE(fs::exists(kArchive)) << kArchive << ": made by cmake --build BUILD --target package";
        const ProcessResult unpacking =
            RunProcess({.command = {KAVORINE_PYTHON, "-m", "zipfile", "-e", kArchive.string(), unpacked_.string()}});
        ASSERT_EQ(unpacking.exitStatus, 0) << unpacking.standardError;
    }
    void TearDown() override { fs::remove_all(unpacked_); }

    fs::path Folder(const std::string& folder) const { return unpacked_ / KAVORINE_WINDOWS_ARCHIVE_FOLDER / folder; }

    // The built program or library as the archive is to hold it: without its
    // debugging information, stamped as archive.cmake has strip stamp it.
    std::string Stripped(const std::string& name) const
    {
        const fs::path copy = unpacked_ / ("stripped-" + name);
        const ProcessResult stripping =
            RunProcess({.command = {KAVORINE_MINGW_STRIP, "-o", copy.string(), (kPrograms / name).string()},
                        .settings = {"SOURCE_DATE_EPOCH=0"}});
        EXPECT_EQ(stripping.exitStatus, 0) << stripping.standardError;
        return ReadFile(copy);
    }

    fs::path unpacked_;
};

TEST_F(WineArchive, EachFolderHoldsWhatItsWorkstationNeeds)
{
    std::set<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(unpacked_))
        if (!entry.is_directory())
            files.insert(entry.path().lexically_relative(unpacked_).string());
    const std::string top = KAVORINE_WINDOWS_ARCHIVE_FOLDER "/";
    const std::set<std::string> expected = {
        top + kWithClient + "/KAVORINE.EXE",    top + kWithClient + "/KAVORINE.TXT",
        top + kWithClient + "/README.TXT",      top + kWithoutClient + "/CALWIN32.DLL",
        top + kWithoutClient + "/KAVORINE.EXE", top + kWithoutClient + "/KAVORINE.TXT",
        top + kWithoutClient + "/LOCWIN32.DLL", top + kWithoutClient + "/NETWIN32.DLL",
        top + kWithoutClient + "/README.TXT",
    };
    ASSERT_EQ(files, expected);

    const std::string manual = ReadFile(Folder(kWithClient) / "KAVORINE.TXT");
    EXPECT_EQ(manual.substr(0, 11), "KAVORINE(1)");
    EXPECT_TRUE(EveryLineEndsInCrLf(manual));
    EXPECT_EQ(manual.find('\b'), std::string::npos) << "an overstrike of mandoc's is left";
    for (const std::string& folder : {kWithClient, kWithoutClient}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(ReadFile(Folder(folder) / "README.TXT"), ExpectedReadme(folder));
        EXPECT_TRUE(ReadFile(Folder(folder) / "KAVORINE.TXT") == manual);
    }

    // Compared whole, not through EXPECT_EQ, which would print megabytes.
    const std::string program = Stripped("KAVORINE.EXE");
    EXPECT_TRUE(ReadFile(Folder(kWithClient) / "KAVORINE.EXE") == program);
    EXPECT_TRUE(ReadFile(Folder(kWithoutClient) / "KAVORINE.EXE") == program);
    for (const char* library : {"CALWIN32.DLL", "LOCWIN32.DLL", "NETWIN32.DLL"})
        EXPECT_TRUE(ReadFile(Folder(kWithoutClient) / library) == Stripped(library)) << library;
}

// Without NWHOST_TREE the libraries serve the sample tree: the folder works
// as it is unpacked, with nothing else on the workstation.
TEST_F(WineArchive, TheFolderWithoutTheClientReadsTheSampleTree)
{
    const fs::path folder = Folder(kWithoutClient);
    const ProcessResult result = RunUnderWine((folder / "KAVORINE.EXE").string(), {".CN=WordPro.OU=Apps.O=Acme", "/T"},
                                              folder.string(), std::nullopt);
    EXPECT_EQ(result.standardOutput, "\r\n.CN=WordPro.OU=Apps.O=Acme,Title,Word Processor");
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.exitStatus, 0);
}

}  // namespace
