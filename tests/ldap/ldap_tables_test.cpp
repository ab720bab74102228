// The tables shared with the end-to-end tests that depend on the tree alone,
// each tree loaded into the private slapd and read over LDAP as a user reads
// it (StartTLS, bound): the program prints the same bytes as from the tree
// file.
#include <gtest/gtest.h>

#include "tests/ldap/ldap_program_test.h"

namespace {

using LdapTables = LdapProgramTest;

TEST_F(LdapTables, UsageScreen)
{
    ExpectUsageScreenForEachHelpCommandLine();
}

TEST_F(LdapTables, WorkedExamplesOfTheReportLine)
{
    ExpectWorkedExamplesOfTheReportLine();
}

TEST_F(LdapTables, EndsOfTheRunWithoutFaults)
{
    ExpectEndsOfTheRunWithoutFaults();
}

TEST_F(LdapTables, EveryAttributeOfOneObjectInReportOrder)
{
    ExpectEveryAttributeOfOneObjectInReportOrder();
}

TEST_F(LdapTables, ObjectHoldingNoneOfTheRequestedAttributes)
{
    ExpectObjectHoldingNoneOfTheRequestedAttributes();
}

TEST_F(LdapTables, NotesOfEverySizeCrossTheStreamWhole)
{
    ExpectNotesOfEverySize();
}

TEST_F(LdapTables, LongValuesAreShownWhole)
{
    ExpectLongValuesShownWhole();
}

TEST_F(LdapTables, ValueFormsAtTheirEdges)
{
    ExpectValueFormsAtTheirEdges();
}

TEST_F(LdapTables, FirstValueOfEachMultiValuedAttribute)
{
    ExpectFirstValueOfEachMultiValuedAttribute();
}

TEST_F(LdapTables, SampleTree)
{
    ExpectRun(Run(kSampleTreeArguments, KAVORINE_SAMPLE_TREE), kSampleTreeReport, 0);
}

}  // namespace
