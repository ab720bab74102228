// The binding to the client libraries under Wine: a workstation without the
// client, or with a library that lacks an ordinal, gets one line naming what
// could not be bound, and exit status 1, before anything else happens.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "wine_process.h"

namespace {

namespace fs = std::filesystem;

const fs::path kPrograms = KAVORINE_WINDOWS_BUILD_DIR "/bin";
const fs::path kTestPrograms = KAVORINE_WINDOWS_BUILD_DIR "/test-programs";

struct Case {
    const char* workstation;
    std::vector<fs::path> files;  // copied beside KAVORINE.EXE
    const char* output;
};

TEST(WineBinding, EachLibraryAndOrdinalThatCannotBeBound)
{
    const Case cases[] = {
        {"no client", {},
         "\r\nCannot load CALWIN32.DLL (error 126). KAVORINE needs the NetWare client."},
        {"no LOCWIN32", {kPrograms / "CALWIN32.DLL", kPrograms / "NETWIN32.DLL"},
         "\r\nCannot load LOCWIN32.DLL (error 126). KAVORINE needs the NetWare client."},
        {"no NETWIN32", {kPrograms / "CALWIN32.DLL", kPrograms / "LOCWIN32.DLL"},
         "\r\nCannot load NETWIN32.DLL (error 126). KAVORINE needs the NetWare client."},
        {"LOCWIN32 without 63",
         {kPrograms / "CALWIN32.DLL", kTestPrograms / "locwin32-without-63/LOCWIN32.DLL",
          kPrograms / "NETWIN32.DLL"},
         "\r\nCannot find ordinal 63 in LOCWIN32.DLL. KAVORINE needs the NetWare client."},
        {"NETWIN32 without 1056",
         {kPrograms / "CALWIN32.DLL", kPrograms / "LOCWIN32.DLL",
          kTestPrograms / "netwin32-without-1056/NETWIN32.DLL"},
         "\r\nCannot find ordinal 1056 in NETWIN32.DLL. KAVORINE needs the NetWare client."},
    };
    // A folder of this process's own: the other Wine lane runs this test too.
    const fs::path base = fs::path(::testing::TempDir()) / ("kavorine-wine-binding-" + std::to_string(getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workstation);
        const fs::path workstation = base / c.workstation;
        fs::remove_all(workstation);
        fs::create_directories(workstation);
        fs::copy_file(kPrograms / "KAVORINE.EXE", workstation / "KAVORINE.EXE");
        for (const fs::path& file : c.files)
            fs::copy_file(file, workstation / file.filename());

        // Even the usage screen needs the client.
        const ProcessResult result =
            RunUnderWine((workstation / "KAVORINE.EXE").string(), {"/?"}, workstation.string(), std::nullopt);
        EXPECT_EQ(result.standardOutput, c.output);
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(result.exitStatus, 1);
    }
    fs::remove_all(base);
}

// A NETWIN32.DLL without the project's listing, as the NetWare client's own:
// the container form ends with its message; everything else works.
TEST(WineBinding, AClientWithoutTheListingOfAContainer)
{
    const fs::path workstation =
        fs::path(::testing::TempDir()) / ("kavorine-wine-no-listing-" + std::to_string(getpid()));
    fs::remove_all(workstation);
    fs::create_directories(workstation);
    for (const fs::path& file : {kPrograms / "KAVORINE.EXE", kPrograms / "CALWIN32.DLL", kPrograms / "LOCWIN32.DLL",
                                 kTestPrograms / "netwin32-without-listing/NETWIN32.DLL"})
        fs::copy_file(file, workstation / file.filename());
    const std::string program = (workstation / "KAVORINE.EXE").string();
    ProcessResult result = RunUnderWine(program, {"*.OU=Apps.O=Acme", "/T"}, workstation.string(), std::nullopt);
    EXPECT_EQ(result.standardOutput, "\r\nError! *.OU=Apps.O=Acme- This NetWare client cannot list a container.");
    EXPECT_EQ(result.exitStatus, 1);
    result = RunUnderWine(program, {".CN=Mail.OU=Apps.O=Acme", "/T"}, workstation.string(), std::nullopt);
    EXPECT_EQ(result.standardOutput, "\r\n.CN=Mail.OU=Apps.O=Acme,Title,Mail");
    EXPECT_EQ(result.exitStatus, 0);
    fs::remove_all(workstation);
}

}  // namespace
