/*
 * Prints the report to standard output, beginning with a newline and ending without one; the hit
 * count decides whether a field appears.
 */
#include "report/report_line.h"

#include <cstdio>

void PrintReportField(std::int32_t hitCount, const char* label, const std::string& valueText)
{
    if (hitCount <= 0)
        return;
    std::printf(",%s,", label);
    if (hitCount < 2)
        std::printf("None");
    else
        std::printf("%s", valueText.c_str());
}

void PrintReport(const char* objectName, const AttributeSlots& slots)
{
    std::printf("\n%s", objectName);
    for (int position = 1; position <= static_cast<int>(kAttributeCount); ++position) {
        // Rows are not in report order: position 2 is found at row 2, /D, while row 1, /T, waits
        // for position 7.
        for (std::size_t row = 0; row < kAttributeCount; ++row) {
            const AttributeEntry& entry = AttributeCatalogue[row];
            if (entry.reportPosition == position)
                PrintReportField(slots[row].hitCount, entry.reportLabel, slots[row].valueText);
        }
    }
}
