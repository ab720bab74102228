// What the end-to-end tests of the program for this machine, the tests of
// KAVORINE.EXE under Wine and the LDAP tests run: the usage screen, the
// worked examples of the report line, every end of the run through the host
// client's scripted faults, notes of every size and the forms that values
// take, as tables, against tree files that the fixture writes. Each suite
// says how its program is run against a tree file and how the bytes it
// prints reach the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"

// The object of most runs, with every attribute; the Parameters have two values.
extern const char* const kApp1;

// The word processor of the sample tree (examples/sample-tree.json) with four
// of its attributes: the command line and the report.
extern const std::vector<std::string> kSampleTreeArguments;
extern const char* const kSampleTreeReport;

// One way the run ends (program_test.cpp).
struct RunEnd;

// A JSON string of these bytes.
std::string JsonString(const std::string& bytes);

// Exactly this standard output, this standard error (nothing, unless told) and this exit status.
void ExpectRun(const ProcessResult& result, const std::string& output, int status,
               const std::string& standardError = "");

// A test of a built program, with a directory of its own for its tree files.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The program run with these arguments against the tree file `tree`.
    ProcessResult Run(const std::vector<std::string>& arguments, const std::string& tree)
    {
        return RunWithInput(arguments, tree, std::nullopt);
    }
    // The same with these bytes on its standard input, when given.
    virtual ProcessResult RunWithInput(const std::vector<std::string>& arguments, const std::string& tree,
                                       const std::optional<std::string>& input) = 0;

    // What reaches the test when the program prints `text`.
    virtual std::string Received(const std::string& text) const { return text; }

    // What the client writes on standard error when the read finds no object
    // at the DN that the name stands for: nothing, from a tree file.
    virtual std::string NoSuchObjectError(const std::string& /*dn*/) const { return ""; }
    // The line that the client writes on standard error with these words:
    // nothing, from a tree file.
    virtual std::string ClientError(const std::string& /*words*/) const { return ""; }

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
    // Those that depend on the tree alone, so that a client without scripted
    // faults runs them too.
    void ExpectEndsOfTheRunWithoutFaults();
    void ExpectEveryAttributeOfOneObjectInReportOrder();
    void ExpectObjectHoldingNoneOfTheRequestedAttributes();
    void ExpectLongValuesShownWhole();
    void ExpectValueFormsAtTheirEdges();
    void ExpectFirstValueOfEachMultiValuedAttribute();
    // Names on standard input ("-"): each name's output as that of its own run.
    void ExpectEachListedNameAsItsOwnRun();
    // Every object of a container ("*.") and of a subtree ("**."): each
    // object's output as that of its own run, in the order of their names.
    void ExpectEachObjectOfAContainerAsItsOwnRun();

private:
    void ExpectEnds(std::span<const RunEnd> ends);

    std::filesystem::path directory_;
    int files_ = 0;
};
