/*
 * Writes error lines to standard output, each opening with a newline and ending without one.
 */
#include "directory/client_error.h"

#include <cstdio>

void PrintClientError(const char* objectName, const char* operation, NWStatus status)
{
    // The cast prints a negative status as its bit pattern: -603 appears as FFFFFDA5.
    std::printf("\nError! %s- %s returned %X.", objectName, operation, static_cast<unsigned>(status));
}

void PrintNotEnoughMemory(const char* objectName)
{
    std::printf("\nError! %s- Not enough memory.", objectName);
}
