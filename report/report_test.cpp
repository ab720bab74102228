// The catalogue lookups and the report line.
#include <gtest/gtest.h>

#include "report/catalogue.h"
#include "report/report_line.h"

namespace {

TEST(Catalogue, SwitchesFindTheirRowsInEitherCase)
{
    const std::vector<std::pair<std::string, std::string>> switches = {
        {"/A", "App:Administrator Notes"}, {"/t", "App:Caption"},    {"/D", "App:Description"},
        {"/g", "App:GUID"},                {"/I", "app:icon order"}, {"/p", "App:Path"},
        {"/Q", "App:Parameters"},          {"/v", "App:Version String"}, {"/W", "App:Working Directory"}};
    for (const auto& [argument, requestName] : switches) {
        const auto row = FindBySwitch(argument);
        // Stops the test here when nothing was found, since the next line dereferences the row.
        ASSERT_TRUE(row) << argument;
        EXPECT_STREQ(AttributeCatalogue[*row].requestName, requestName.c_str());
    }
    // Near misses: a missing or different lead character, a switch with more text behind it, and a
    // letter no row has.
    for (const char* other : {"", "/", "A", "-A", "/AA", "/Admin", "/?", "\\A", "/X"})
        EXPECT_FALSE(FindBySwitch(other)) << other;
}

TEST(Catalogue, MatchNamesCountLetterCase)
{
    // This row is requested as "app:icon order" but matched as "App:Icon Order", so the request
    // spelling must fail below.
    EXPECT_EQ(FindByMatchName("App:Icon Order"), FindBySwitch("/I"));
    EXPECT_EQ(FindByMatchName("App:Caption"), FindBySwitch("/T"));
    for (const char* other : {"app:icon order", "App:Icon order", "APP:GUID", "App:GUID ", "App:", ""})
        EXPECT_FALSE(FindByMatchName(other)) << other;
}

std::string Printed(const char* objectName, const AttributeSlots& slots)
{
    // Capturing has to begin before the print and ends when the text is fetched.
    testing::internal::CaptureStdout();
    PrintReport(objectName, slots);
    return testing::internal::GetCapturedStdout();
}

// The switch must be one of the catalogue's, because the lookup result is dereferenced unchecked.
AttributeSlot& SlotOf(AttributeSlots& slots, const char* attributeSwitch)
{
    return slots[*FindBySwitch(attributeSwitch)];
}

TEST(ReportLine, FieldsStandInReportOrderWhateverTheRowOrder)
{
    AttributeSlots slots{};
    const char* letters[] = {"/A", "/T", "/D", "/G", "/I", "/P", "/Q", "/V", "/W"};
    // Each slot holds its own switch letter, so a value printed under another label would show. T,
    // from the second row, has to appear seventh.
    for (const char* letter : letters)
        SlotOf(slots, letter) = {2, std::string(1, letter[1])};
    EXPECT_EQ(Printed(".App1", slots), "\n.App1,Admin,A,Descript,D,GUID,G,Icon,I,Path,P,Par,Q,Title,T,Ver,V,Work,W");
}

TEST(ReportLine, HitCountDecidesBetweenNothingNoneAndTheText)
{
    AttributeSlots slots{};
    // The slots at -1 and 1 carry text on purpose, to show that the count alone hides it or
    // replaces it with None. A value that is empty still prints its label and comma.
    SlotOf(slots, "/A") = {-1, "unrequested"};
    SlotOf(slots, "/D") = {1, "not read"};
    SlotOf(slots, "/G") = {3, "latest"};
    SlotOf(slots, "/P") = {2, ""};
    SlotOf(slots, "/W") = {2, "None"};
    EXPECT_EQ(Printed("CN=App", slots), "\nCN=App,Descript,None,GUID,latest,Path,,Work,None");
}

TEST(ReportLine, ObjectNameAloneWhenNothingWasRequested)
{
    EXPECT_EQ(Printed(".x.O", AttributeSlots{}), "\n.x.O");
}

TEST(ReportLine, TextsArePrintedUnchangedAndNeverAsAFormat)
{
    AttributeSlots slots{};
    // Both the name and the value hold conversions that printf would act on if either were passed
    // as its format.
    SlotOf(slots, "/Q") = {2, "-a %s %n,x\r\ny"};
    EXPECT_EQ(Printed("%d", slots), "\n%d,Par,-a %s %n,x\r\ny");
}

}  // namespace
