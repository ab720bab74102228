/*
 * Writes the command-line help to standard output as a fixed run of printf calls, keeping no state
 * and reporting no result.
 */
#include "cli/usage.h"

#include <cstdio>

#include "cli/product.h"

void PrintUsage()
{
    // Every string starts with its newline, so the closing printf is what ends the last line. The
    // product macros are joined to the literals beside them, so they must be string literals
    // themselves, and they become part of a printf format, where a percent sign has to be doubled.
    std::printf("\n" KAVORINE_PRODUCT_NAME " -- Shows application object attribute values");
    std::printf("\n                         from a command line.");
    std::printf("\n  " KAVORINE_COPYRIGHT);
    std::printf("\n\nUsage:");
    std::printf("\n  KAVORINE AppObject [/A] [/D] [/G] [/I] [/P] [/Q] [/T] [/V] [/W]");
    std::printf("\n\n  AppObject --      Distinguished Name of the Application Object.");
    std::printf("\n  /A Admin Notes -- Displays the Administrator Notes.");
    std::printf("\n  /D Description -- Displays the Description.");
    std::printf("\n  /G GUID --        Displays the GUID.");
    std::printf("\n  /I Icon Order --  Displays the Icon Order.");
    std::printf("\n  /P Path --        Displays the Application Path.");
    std::printf("\n  /Q Parameters --  Displays the Command Line Parameters.");
    std::printf("\n  /T Icon Title --  Displays the Icon Title.");
    std::printf("\n  /V Version --     Displays the Version.");
    std::printf("\n  /W Working Dir -- Displays the Working Directory.");
    std::printf("\n  /? Help --        Displays Help.");
    std::printf("\n\n  Examples:");
    std::printf("\n    KAVORINE .AppObject.OU.O /G /I /V");
    std::printf("\n    KAVORINE AppObject /G");
    std::printf("\n");
}
