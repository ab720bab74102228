// The usage screen as the program prints it, each line end a bare line feed.
#pragma once

// Joins adjacent literals into one null-terminated array that tests can hold against the program's
// output. Each piece begins with its line feed instead of ending with one, so the text opens with
// an empty line, "\n\n" leaves an empty line before a section, and the lone "\n" at the end closes
// the last example; a line added without its leading "\n" would run on from the one above.
inline constexpr char kUsageScreen[] =
    "\nKAVORINE v1.2 for NDS -- Shows application object attribute values"
    "\n                         from a command line."
    "\n  Copyright (c) 2026 The KAVORINE developers"
    "\n\nUsage:"
    "\n  KAVORINE AppObject [/A] [/D] [/G] [/I] [/P] [/Q] [/T] [/V] [/W]"
    "\n\n  AppObject --      Distinguished Name of the Application Object."
    "\n  /A Admin Notes -- Displays the Administrator Notes."
    "\n  /D Description -- Displays the Description."
    "\n  /G GUID --        Displays the GUID."
    "\n  /I Icon Order --  Displays the Icon Order."
    "\n  /P Path --        Displays the Application Path."
    "\n  /Q Parameters --  Displays the Command Line Parameters."
    "\n  /T Icon Title --  Displays the Icon Title."
    "\n  /V Version --     Displays the Version."
    "\n  /W Working Dir -- Displays the Working Directory."
    "\n  /? Help --        Displays Help."
    "\n\n  Examples:"
    "\n    KAVORINE .AppObject.OU.O /G /I /V"
    "\n    KAVORINE AppObject /G"
    "\n";
