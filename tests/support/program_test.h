// What the end-to-end tests of the program for this machine and the tests of
// KAVORINE.EXE under Wine both run: the usage screen, the worked examples of
// the report line, every end of the run through the host client's scripted
// faults and notes of every size, as tables, against tree files that the
// fixture writes. Each suite says how its program is run and how the bytes
// it prints reach the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"

// The object of most runs, with every attribute; the Parameters have two values.
extern const char* const kApp1;

// A JSON string of these bytes.
std::string JsonString(const std::string& bytes);

// Exactly this standard output, nothing on standard error, and this exit status.
void ExpectRun(const ProcessResult& result, const std::string& output, int status);

// A test of a built program, with a directory of its own for its tree files.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The program run with these arguments against the tree file `tree`.
    virtual ProcessResult Run(const std::vector<std::string>& arguments, const std::string& tree) = 0;

    // What reaches the test when the program prints `text`.
    virtual std::string Received(const std::string& text) const { return text; }

    // Writes a tree file of these objects (JSON members) and faults (a JSON
    // object, or empty) and gives its path.
    std::string WriteTree(const std::string& objects, const std::string& faults = "");
    std::string WriteFile(const std::string& text);

    const std::filesystem::path& Directory() const { return directory_; }

    // The shared tables, each case run through Run and compared through Received.
    void ExpectUsageScreenForEachHelpCommandLine();
    void ExpectWorkedExamplesOfTheReportLine();
    void ExpectEveryEndOfTheRun();
    void ExpectNotesOfEverySize();

private:
    std::filesystem::path directory_;
    int files_ = 0;
};
