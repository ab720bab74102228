// The tables shared with the end-to-end tests that depend on the tree alone,
// each tree loaded into the private slapd and read over LDAP as a user reads
// it (StartTLS, bound): the program prints the same bytes as from the tree
// file, from a server whose LDAP names the rule gives as from an
// eDirectory-like one whose schema maps them otherwise.
#include <gtest/gtest.h>

#include "tests/ldap/ldap_program_test.h"

namespace {

using LdapTables = AgainstBothServers<LdapProgramTest>;

TEST_P(LdapTables, UsageScreen)
{
    ExpectUsageScreenForEachHelpCommandLine();
}

TEST_P(LdapTables, WorkedExamplesOfTheReportLine)
{
    ExpectWorkedExamplesOfTheReportLine();
}

TEST_P(LdapTables, EndsOfTheRunWithoutFaults)
{
    ExpectEndsOfTheRunWithoutFaults();
}

TEST_P(LdapTables, EveryAttributeOfOneObjectInReportOrder)
{
    ExpectEveryAttributeOfOneObjectInReportOrder();
}

TEST_P(LdapTables, ObjectHoldingNoneOfTheRequestedAttributes)
{
    ExpectObjectHoldingNoneOfTheRequestedAttributes();
}

TEST_P(LdapTables, NotesOfEverySizeCrossTheStreamWhole)
{
    ExpectNotesOfEverySize();
}

TEST_P(LdapTables, LongValuesAreShownWhole)
{
    ExpectLongValuesShownWhole();
}

TEST_P(LdapTables, ValueFormsAtTheirEdges)
{
    ExpectValueFormsAtTheirEdges();
}

TEST_P(LdapTables, FirstValueOfEachMultiValuedAttribute)
{
    ExpectFirstValueOfEachMultiValuedAttribute();
}

TEST_P(LdapTables, SampleTree)
{
    ExpectRun(Run(kSampleTreeArguments, KAVORINE_SAMPLE_TREE), kSampleTreeReport, 0);
}

INSTANTIATE_TEST_SUITE_P(BothServers, LdapTables, kBothSchemas, SchemaName);

}  // namespace
