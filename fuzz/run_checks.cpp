/*
 * Holds the record of one finished client run against the rules for its output, calls and exit
 * status, and aborts at the first breach. RequireSoundEnd is the way in: it checks standard error
 * and the order of calls and releases, then passes the run to the checker for names from standard
 * input, for a container's listing, or for the last message printed. The first two cut the run
 * into one stretch for each object taken, using the output offset stored with each call or input
 * read. The checkers index the record without testing its bounds again, so they rely on the checks
 * made before them.
 */
#include "fuzz/run_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "nwclient/control_characters.h"

namespace {

// Compares the text of the names, not the pointers. The first call that matches marks where the
// teardown begins, and RequireSoundEnd then demands that each call after it matches too.
bool IsRelease(const char* operation)
{
    for (const char* release : {"FreeBuffer", "FreeContext", "FreeUnicodeTables"}) {
        if (std::strcmp(operation, release) == 0)
            return true;
    }
    return false;
}

bool IsRead(const WatchedCall& call)
{
    return std::strcmp(call.operation, "NWDSRead") == 0;
}

// A read that continues an earlier one is given that one's handle, so kNoMoreIterations going in
// marks the start of a new object.
bool IsFirstRead(const WatchedCall& call)
{
    return IsRead(call) && call.iterationGiven == kNoMoreIterations;
}

// What was printed from the call `from` up to the call `to` (calls.size() for
// the end of the run).
std::string_view PrintedBetween(const WatchedRun& run, std::size_t from, std::size_t to)
{
    // printedBefore is an offset into the whole output, so the text between two calls is the
    // difference of their offsets. With offsets 0 and 12, calls 0 and 1 give the first 12 bytes.
    // An index past the last call stands for the end of the output, which makes the stretch empty
    // when `from` is past it too.
    const std::string_view printed = run.output.printed;
    const std::size_t start = from < run.calls.size() ? run.calls[from].printedBefore : printed.size();
    const std::size_t end = to < run.calls.size() ? run.calls[to].printedBefore : printed.size();
    return printed.substr(start, end - start);
}

// What was printed from the byte `start` up to the byte `end`.
std::string_view Printed(const WatchedRun& run, std::size_t start, std::size_t end)
{
    // Needs start <= end, and start no greater than the length printed: substr throws for a start
    // beyond the text, and an end before the start would wrap round to a huge length.
    return std::string_view(run.output.printed).substr(start, end - start);
}

// The report line, alone or after the message of a failed count of the same
// read.
bool IsReportLine(std::string_view printed, const std::string& objectName)
{
    // For an object X this takes "\nX..." or "\nError! X- NWDSGetAttrCount returned 5.\nX...". The
    // second form exists because such a failure does not keep the report line from following in
    // the same stretch between two calls.
    const std::string start = "\n" + objectName;
    if (printed.starts_with(start))
        return true;
    const std::string countFailed = "\nError! " + objectName + "- NWDSGetAttrCount returned ";
    return printed.starts_with(countFailed) && printed.find("." + start) != std::string_view::npos;
}

// The end of a run of one object, or of a list that ended before it took its
// first object.
void RequireLastMessage(const WatchedRun& run, std::size_t firstRelease, std::vector<PrintedObject>& objects)
{
    // What was printed last before the releases: the report line, or the
    // message of the failure that ends the run.
    std::string_view last;
    // Walks back from the first release to the nearest call that has text after it, since calls
    // that print nothing may lie between. If nothing was printed at all, `last` stays empty and
    // fails both checks below, so a silent run is a breach with either status.
    for (std::size_t call = firstRelease; call > 0 && last.empty(); --call)
        last = PrintedBetween(run, call - 1, call);
    if (run.status == 0)
        Require(IsReportLine(last, run.objectName), "status 0 without a report line last");
    else
        Require(last.starts_with("\nError! " + run.objectName + "- "), "status 1 without an error message last");
    // For a list the name is the argument itself, not an object's, so the last field is false, as
    // it is for the entries that a failed listing adds under the container's name.
    const bool list = run.objectName == "-" || run.objectName.starts_with("*.") || run.objectName.starts_with("**.");
    objects.push_back({run.objectName, PrintedBetween(run, 0, firstRelease), false, !list});
}

// One object of a list: from its taking to the next one, or to the releases.
struct Taken {
    // A view into the run's output, so the run must outlive it.
    std::string_view printed;
    std::size_t firstCall;  // the calls made for it: [firstCall, endCall)
    std::size_t endCall;
};

// Both false means that the object ended with an error message; RequireObjectRead refuses both
// true.
struct ObjectEnd {
    bool reported = false;    // its report line printed
    bool serverLost = false;  // a read of it reached no server
};

// The report line: "\n", the name and a comma, after the messages of failed
// counts of its reads, if any.
bool IsReportOf(std::string_view printed, const std::string& objectName)
{
    // Takes off one count message after another, so "\nError! X- NWDSGetAttrCount returned
    // 5.\nX,..." is left as "\nX,...". The code must be one or more digits or capitals A to F,
    // closed by a dot. The comma asked for after the name keeps a longer name that begins with
    // this one from passing as its report.
    const std::string countFailed = "\nError! " + objectName + "- NWDSGetAttrCount returned ";
    while (printed.starts_with(countFailed)) {
        printed.remove_prefix(countFailed.size());
        const std::size_t end = printed.find_first_not_of("0123456789ABCDEF");
        if (end == 0 || end == std::string_view::npos || printed[end] != '.')
            return false;
        printed.remove_prefix(end + 1);
    }
    return printed.starts_with("\n" + objectName + ",");
}

// An object that the run reads: its first read first, then its report line
// or an error message about it.
ObjectEnd RequireObjectRead(const WatchedRun& run, const Taken& object, const std::string& objectName)
{
    // The range is tested first: with no call made for the object, firstCall may be the index of a
    // release or of the next object's call.
    Require(object.firstCall < object.endCall && IsFirstRead(run.calls[object.firstCall]),
            "a taken object's first call is not its first read");
    ObjectEnd end;
    for (std::size_t call = object.firstCall; call < object.endCall; ++call) {
        const WatchedCall& watched = run.calls[call];
        if (!IsRead(watched))
            continue;
        Require(watched.objectName == objectName, "an object read under another name");
        // Later reads must carry on with a handle; another start from kNoMoreIterations would mean
        // that the object was read twice.
        Require(call == object.firstCall || !IsFirstRead(watched), "a second first read of one object");
        // Once set it stays set, so a later read that succeeds does not hide the loss.
        end.serverLost = end.serverLost || watched.status == kTransportFailure;
    }
    end.reported = IsReportOf(object.printed, objectName);
    Require(end.reported || object.printed.starts_with("\nError! " + objectName + "- "),
            "an object printed neither its report line nor an error message about it");
    Require(!end.serverLost || !end.reported, "a report line of an object whose read reached no server");
    return end;
}

// A taken object that the run does not read: exactly this printed and no call.
void RequireNotRead(const Taken& object, const std::string& printed, const char* breach)
{
    Require(object.printed == printed && object.firstCall == object.endCall, breach);
}

// Holds the status both ways: one object without its report line demands 1, and a list without
// such an object, even an empty one, demands 0.
void RequireListStatus(const WatchedRun& run, bool everyObjectReported)
{
    if (everyObjectReported)
        Require(run.status == 0, "status 1 though every object of the list printed its report line");
    else
        Require(run.status == 1, "status 0 though an object of the list printed no report line");
}

// The names form, once it has read its standard input.
void RequireEachNamedObject(const WatchedRun& run, std::size_t firstRelease, std::vector<PrintedObject>& objects)
{
    // Needs at least one input read and a release among the calls, for front(), back() and
    // run.calls[firstRelease]. RequireSoundEnd sees to both before it calls this.
    const std::string& input = run.standardInput;
    const std::vector<InputRead>& reads = run.inputReads;
    Require(reads.front().printedBefore == 0, "something printed before the first name was read");
    Require(reads.back().callsBefore <= firstRelease, "a name read after the releases began");

    bool everyObjectReported = true;
    bool serverLost = false;
    std::size_t lineStart = 0;
    bool inputEnded = false;
    for (std::size_t read = 0; read < reads.size(); ++read) {
        const InputRead& taking = reads[read];
        const bool last = read + 1 == reads.size();
        // A read's stretch lasts until the next read begins, and the last one's until the
        // releases, so what an object prints belongs to the read that completed its name.
        const std::size_t printedEnd = last ? run.calls[firstRelease].printedBefore : reads[read + 1].printedBefore;
        const Taken object{Printed(run, taking.printedBefore, printedEnd), taking.callsBefore,
                           last ? firstRelease : reads[read + 1].callsBefore};
        Require(!serverLost, "a name read after a read that reached no server");

        // Is this the read that ends a line?
        std::string name;
        // `taken` is the offset of the byte that this read gets. For "A\r\nB", the read at 2 finds
        // the line feed, yields "A\r", drops the carriage return and sets lineStart to 3; the read
        // at 3 gets "B" and ends no line; the read at 4 meets the end of the input and yields "B".
        if (taking.taken < input.size() && input[taking.taken] == '\n') {
            name = input.substr(lineStart, taking.taken - lineStart);
            if (!name.empty() && name.back() == '\r')
                name.pop_back();
            lineStart = taking.taken + 1;
        } else if (taking.taken == input.size() && !inputEnded) {
            // Set once, so that a further read at the end of the input falls to the branch below
            // and must do nothing, rather than yield the last line again.
            inputEnded = true;
            name = input.substr(lineStart);  // a last line without its line end, or nothing
        } else {
            RequireNotRead(object, "", "something printed or a call made while a line was being read");
            continue;
        }

        if (name.empty()) {
            RequireNotRead(object, "", "an empty line printed something or made a call");
        } else if (name.size() >= kObjectNameSize) {
            // The name is shown up to its first zero byte, or up to kObjectNameSize - 1 bytes if
            // that is shorter; without a zero byte, find gives npos and the limit wins. Length is
            // tested before zero bytes, so a line with both faults must give this message.
            const std::string shown = name.substr(0, std::min<std::size_t>(kObjectNameSize - 1, name.find('\0')));
            RequireNotRead(object, "\nError! " + shown + "...- Object name is too long.",
                           "a line of 260 bytes or more did not give its message alone");
            everyObjectReported = false;
        } else if (name.find('\0') != std::string::npos) {
            RequireNotRead(object, "\nError! " + name.substr(0, name.find('\0')) + "- Object name holds a zero byte.",
                           "a line with a zero byte did not give its message alone");
            // A refused line counts against the exit status but adds no entry to `objects`, since
            // no object was read for it.
            everyObjectReported = false;
        } else {
            const ObjectEnd end = RequireObjectRead(run, object, name);
            everyObjectReported = everyObjectReported && end.reported;
            // Plain assignment is enough: the check at the top of the loop lets no read follow a
            // lost server.
            serverLost = end.serverLost;
            objects.push_back({name, object.printed});
        }
    }
    // Leaving input unread is allowed for one reason, a server that could not be reached.
    Require(serverLost || inputEnded, "the list was left before its end");
    RequireListStatus(run, everyObjectReported);
}

// The container form, once it has called ListContainer.
void RequireEachListedObject(const WatchedRun& run, std::size_t firstRelease, std::vector<PrintedObject>& objects)
{
    // Not empty here: the caller has found a ListContainer call and has checked that nothing but
    // releases follows firstRelease.
    std::vector<std::size_t> listings;
    for (std::size_t call = 0; call < firstRelease; ++call) {
        if (std::strcmp(run.calls[call].operation, "ListContainer") == 0)
            listings.push_back(call);
    }
    Require(run.calls[listings.front()].printedBefore == 0, "something printed before the container was listed");

    bool everyObjectReported = true;
    // The first listing must be given kNoMoreIterations, and each later one the handle that its
    // predecessor wrote, so no part of the container is skipped or listed twice by a wrong handle.
    std::int32_t handle = kNoMoreIterations;
    for (std::size_t listed = 0; listed < listings.size(); ++listed) {
        const WatchedCall& listing = run.calls[listings[listed]];
        const bool last = listed + 1 == listings.size();
        const std::size_t endCall = last ? firstRelease : listings[listed + 1];
        // The text is counted from before the listing, so that its own error message is included,
        // while the calls start after it, so that the first one can be the object's first read.
        const Taken object{Printed(run, listing.printedBefore, run.calls[endCall].printedBefore),
                           listings[listed] + 1, endCall};
        Require(listing.iterationGiven == handle, "a listing not given the handle that the one before wrote back");
        handle = listing.iterationWritten;

        // A written kNoMoreIterations ends the list whatever the status. A name too long or
        // unreadable does not end it by itself; a failed listing, an empty container or a lost
        // server does.
        bool listEnds = handle == kNoMoreIterations;
        if (listing.status == kListedNameTooLong) {
            RequireNotRead(object, "\nError! " + run.objectName + "- A listed object's name is too long.",
                           "a listed name too long did not give its message alone");
            everyObjectReported = false;
            objects.push_back({run.objectName, object.printed, false, false});
        } else if (listing.status == kListedNameUnreadable) {
            RequireNotRead(object, "\nError! " + run.objectName + "- A listed object has no name that can be read.",
                           "a listed object without a name did not give its message alone");
            everyObjectReported = false;
            objects.push_back({run.objectName, object.printed, false, false});
        } else if (listing.status != 0) {
            RequireNotRead(object,
                           "\nError! " + run.objectName + "- ListContainer returned " +
                               std::to_string(listing.status) + ".",
                           "a failed listing did not give its message alone");
            everyObjectReported = false;
            listEnds = true;
            objects.push_back({run.objectName, object.printed, false, false});
        } else if (listing.objectName.empty()) {
            // Status 0 with an empty name is how a listing says that there is nothing to list; it
            // leaves everyObjectReported as it was, so an empty container can end with status 0.
            RequireNotRead(object, "", "an empty container printed something or made a call");
            listEnds = true;
        } else {
            const ObjectEnd end = RequireObjectRead(run, object, listing.objectName);
            everyObjectReported = everyObjectReported && end.reported;
            listEnds = listEnds || end.serverLost;
            objects.push_back({listing.objectName, object.printed, true});
        }
        // Checks both directions: the last listing must have a reason to end, and a listing with
        // such a reason must be the last.
        Require(listEnds == last, last ? "the listing stopped before its end" : "the listing went on after its end");
    }
    RequireListStatus(run, everyObjectReported);
}

// Tells a container run that reached its listing from one that failed earlier, which is judged by
// its last message instead.
bool HasListed(const WatchedRun& run)
{
    for (const WatchedCall& call : run.calls) {
        if (std::strcmp(call.operation, "ListContainer") == 0)
            return true;
    }
    return false;
}

// Each line of standard error is one of the client's, which shows no control
// character as it stands.
void RequireClientLines(std::string_view errors)
{
    constexpr std::string_view kClientLine = "NetWare host client: ";
    while (!errors.empty()) {
        const std::size_t end = errors.find('\n');
        Require(end != std::string_view::npos, "a line on standard error without its line end");
        const std::string_view line = errors.substr(0, end);
        Require(line.starts_with(kClientLine), "a line on standard error that is not the client's");
        // The line is checked without its line feed, which would itself count as a control
        // character.
        Require(!HoldsControlCharacter(line), "a control character in a line on standard error");
        errors.remove_prefix(end + 1);
    }
}

}  // namespace

// Does not return when the condition fails, so code after a call may rely on it. The abort is what
// makes the fuzzer report the input as a crash.
void Require(bool holds, const char* breach)
{
    if (holds)
        return;
    std::fprintf(stderr, "\nBreach: %s\n", breach);
    std::abort();
}

std::vector<PrintedObject> RequireSoundEnd(const WatchedRun& run)
{
    std::vector<PrintedObject> objects;
    Require(run.status == 0 || run.status == 1, "the exit status is neither 0 nor 1");
    if (run.clientLinesAllowed)
        RequireClientLines(run.output.errors);
    else
        Require(run.output.errors.empty(), "something went to standard error");

    Require(!run.calls.empty() && run.calls.front().printedBefore == 0,
            "something printed before the client started");
    // From each call to the next, and from the last call to the end of the run.
    for (std::size_t call = 0; call < run.calls.size(); ++call) {
        // For the last call, call + 1 equals calls.size(), which PrintedBetween takes as the end
        // of the output.
        const std::string_view printed = PrintedBetween(run, call, call + 1);
        Require(printed.empty() || printed.front() == '\n', "something printed does not start with a line feed");
    }

    // Stays at calls.size() when nothing was released, which the checks below read as a run
    // without a teardown.
    std::size_t firstRelease = run.calls.size();
    for (std::size_t call = 0; call < run.calls.size(); ++call) {
        if (IsRelease(run.calls[call].operation)) {
            firstRelease = call;
            break;
        }
    }
    for (std::size_t call = firstRelease; call < run.calls.size(); ++call)
        Require(IsRelease(run.calls[call].operation), "a client call after the releases began");
    Require(PrintedBetween(run, firstRelease, run.calls.size()).empty(),
            "something printed after the releases began");

    // A run may end without releases only with status 1 and before it has read any name.
    Require(run.status == 1 || firstRelease < run.calls.size(), "status 0 without the teardown");
    Require(run.inputReads.empty() || run.objectName == "-", "standard input read by a run without \"-\"");
    Require(run.inputReads.empty() || firstRelease < run.calls.size(), "names read without the teardown");
    if (firstRelease == run.calls.size())
        return objects;  // an end before the buffer set-up, which releases nothing
    // A list form that ended before its first name or listing has no stretches to cut, so it goes
    // to RequireLastMessage like a run of one object.
    if (run.objectName == "-" && !run.inputReads.empty())
        RequireEachNamedObject(run, firstRelease, objects);
    else if ((run.objectName.starts_with("*.") || run.objectName.starts_with("**.")) && HasListed(run))
        RequireEachListedObject(run, firstRelease, objects);
    else
        RequireLastMessage(run, firstRelease, objects);
    return objects;
}
