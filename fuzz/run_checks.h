// What must hold at the end of every run, whatever the client did. A breach
// is reported on standard error and aborts, so that the fuzzer keeps the input.
#pragma once

#include <string>
#include <vector>

#include "fuzz/captured_output.h"
#include "fuzz/watched_client.h"

struct WatchedRun {
    int status = 0;
    CapturedOutput output;
    std::vector<WatchedCall> calls;
    std::string objectName;  // argument 1 as given, empty without one
};

void Require(bool holds, const char* breach);

// The exit status is 0 or 1; nothing goes to standard error; everything
// printed between two client calls starts with a line feed; a run that makes
// releases ends its printing before them with the report line, which starts
// with a line feed and the object name, and status 0, or with an error message
// about the object and status 1; once the releases have begun, only releases
// follow and nothing is printed. With "-" (names from standard input, which
// the targets leave empty) a run of status 0 prints nothing.
void RequireSoundEnd(const WatchedRun& run);
