// The version information and the icon of KAVORINE.EXE, read back from the
// built executable: the version through the Windows version API under Wine,
// the icon with icoutils.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "cli/product.h"
#include "wine_process.h"

namespace {

const std::string kProgram = KAVORINE_WINDOWS_BUILD_DIR "/bin/KAVORINE.EXE";

TEST(WindowsResources, VersionInformation)
{
    const ProcessResult result =
        RunUnderWine(KAVORINE_WINDOWS_BUILD_DIR "/test-programs/VERREAD.EXE", {WindowsPath(kProgram)},
                     ::testing::TempDir(), std::nullopt);
    EXPECT_EQ(result.standardOutput,
              "FILEVERSION 1.2.0.0\r\n"
              "PRODUCTVERSION 1.2.0.0\r\n"
              "FILETYPE 1\r\n"  // an application
              "Translation 040904B0\r\n"
              "Comments=Shows application object attribute values from a command line.\r\n"
              "FileDescription=Application object attributes from NDS\r\n"
              "FileVersion=1, 2, 0, 0\r\n"
              "InternalName=KAVORINE\r\n"
              "LegalCopyright=" KAVORINE_COPYRIGHT "\r\n"
              "OriginalFilename=KAVORINE.EXE\r\n"
              "ProductName=KAVORINE v1.2 for NDS\r\n"
              "ProductVersion=1, 2, 0, 0\r\n");
    EXPECT_EQ(result.exitStatus, 0);
}

// One icon group holding one icon, 16 by 16 in 16 colours, whose image is the
// one the build drew.
TEST(WindowsResources, OneIconOf16By16In16Colours)
{
    const std::string directory = ::testing::TempDir();
    // A file of this process's own: the other Wine lane runs this test too.
    const std::string extracted = directory + "/kavorine-icon-" + std::to_string(getpid()) + ".ico";

    const ProcessResult groups = RunProcess({{"wrestool", "--list", "--type=group_icon", kProgram}, directory});
    ASSERT_EQ(groups.exitStatus, 0) << groups.standardError;
    EXPECT_EQ(groups.standardOutput.rfind("--type=14 --name=1 ", 0), 0u) << groups.standardOutput;
    EXPECT_EQ(groups.standardOutput.find('\n'), groups.standardOutput.size() - 1) << groups.standardOutput;

    const ProcessResult extract =
        RunProcess({{"wrestool", "--extract", "--type=group_icon", "--output=" + extracted, kProgram}, directory});
    ASSERT_EQ(extract.exitStatus, 0) << extract.standardError;
    const ProcessResult icons = RunProcess({{"icotool", "--list", extracted}, directory});
    EXPECT_EQ(icons.standardOutput, "--icon --index=1 --width=16 --height=16 --bit-depth=4 --palette-size=16\n");

    // The icon resource is the image of the drawn .ico file, after its 6-byte
    // header and its one 16-byte directory entry.
    const ProcessResult image =
        RunProcess({{"wrestool", "--extract", "--raw", "--type=icon", kProgram}, directory});
    ASSERT_EQ(image.exitStatus, 0) << image.standardError;
    EXPECT_EQ(image.standardOutput, ReadFile(KAVORINE_WINDOWS_BUILD_DIR "/windows/kavorine.ico").substr(22));
    std::filesystem::remove(extracted);
}

}  // namespace
