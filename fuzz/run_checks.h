// What must hold at the end of every run, whatever the client did. A breach
// is reported on standard error and aborts, so that the fuzzer keeps the input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fuzz/captured_output.h"
#include "fuzz/watched_client.h"
#include "fuzz/watched_input.h"

struct WatchedRun {
    int status = 0;
    CapturedOutput output;
    std::vector<WatchedCall> calls;
    std::string objectName;             // argument 1 as given, empty without one
    std::string standardInput;          // what the run's standard input held
    std::vector<InputRead> inputReads;  // the run's reads of it, one byte each
    // Standard error may hold the client's lines ("NetWare host client: "
    // and the rest of one line, no control character in it), as an LDAP
    // source writes them for what failed.
    bool clientLinesAllowed = false;
};

// What one object of a run printed, as RequireSoundEnd cuts the run.
struct PrintedObject {
    std::string name;        // as the run took it
    std::string_view printed;  // in the run's output
    bool listed = false;     // a name that ListContainer gave
    // False for what a run prints about no object of its own: a run of a
    // list that ended before it took its first object, the listing's
    // messages about a listed object it could not name.
    bool read = true;
};

void Require(bool holds, const char* breach);

// The exit status is 0 or 1; nothing goes to standard error (but the client's
// lines where they are allowed); everything
// printed between two client calls starts with a line feed; once the releases
// have begun, only releases follow and nothing is printed; status 0 only after
// the teardown.
//
// A run of one object that makes releases ends its printing before them with
// the report line, which starts with a line feed and the object name, and
// status 0, or with an error message about the object and status 1. So does a
// run with "-" or "*." that ends before its first object is taken, with "-"
// or the "*." argument as the object's name.
//
// A run of a list is cut into its objects by the moments at which it takes
// each one: with "-", the read of each line's line feed (or, for a last line
// without one, the read at the end of the input); with "*.", each
// ListContainer call. What an object prints and the client calls made for it
// run from there to the next taking, or to the releases. For each object:
//   - a line that is empty (CR LF alone), is 260 bytes or longer, or holds a
//     zero byte prints nothing, its too-long message (its first 259 bytes, up
//     to a zero byte among them, and "...") or its zero-byte message, exactly,
//     and makes no call; so does a listed name too long for the name buffer
//     or one without a name (the listing's messages), a failed listing (its
//     message, and the list ends) and an empty listed name (nothing, and the
//     list ends);
//   - any other object's first call is its first read: the NWDSRead given the
//     iteration value -1 and the object's name (the line without its line
//     end, or the name that ListContainer wrote), the one first read of the
//     object, every later read of it under the same name. It prints its report
//     line, "\n", the name and a comma (after the messages of failed counts, if
//     any), or an error message "\nError! ", the name and "- "; a read that
//     reaches no server (-625) gives the message and ends the list: no object
//     is taken after it.
// Before the first taking nothing is printed. Otherwise the list goes on to
// the end of the input, or until ListContainer writes back the iteration
// handle -1, each listing given the handle that the one before wrote back, the
// first -1. The status is 0 when every object printed its report line (or
// nothing) and 1 when one did not.
//
// Gives what each object printed (for a run of one object, all that the run
// printed), in the run's order; nothing for a run that ended before its
// buffer set-up.
std::vector<PrintedObject> RequireSoundEnd(const WatchedRun& run);
