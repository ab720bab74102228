// The one report line of a run: the object name, then a field for each
// requested attribute in the fixed report order.
#pragma once

#include "report/catalogue.h"

void PrintReport(const char* objectName, const AttributeSlots& slots);
void PrintReportField(std::int32_t hitCount, const char* label, const std::string& valueText);
