#include "fuzz/run_checks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

bool IsRelease(const char* operation)
{
    for (const char* release : {"FreeBuffer", "FreeContext", "FreeUnicodeTables"}) {
        if (std::strcmp(operation, release) == 0)
            return true;
    }
    return false;
}

// What was printed from the call `from` up to the call `to` (calls.size() for
// the end of the run).
std::string_view PrintedBetween(const WatchedRun& run, std::size_t from, std::size_t to)
{
    const std::string_view printed = run.output.printed;
    const std::size_t start = from < run.calls.size() ? run.calls[from].printedBefore : printed.size();
    const std::size_t end = to < run.calls.size() ? run.calls[to].printedBefore : printed.size();
    return printed.substr(start, end - start);
}

// The report line, alone or after the message of a failed count of the same
// read.
bool IsReportLine(std::string_view printed, const std::string& objectName)
{
    const std::string start = "\n" + objectName;
    if (printed.starts_with(start))
        return true;
    const std::string countFailed = "\nError! " + objectName + "- NWDSGetAttrCount returned ";
    return printed.starts_with(countFailed) && printed.find("." + start) != std::string_view::npos;
}

}  // namespace

void Require(bool holds, const char* breach)
{
    if (holds)
        return;
    std::fprintf(stderr, "\nBreach: %s\n", breach);
    std::abort();
}

void RequireSoundEnd(const WatchedRun& run)
{
    Require(run.status == 0 || run.status == 1, "the exit status is neither 0 nor 1");
    Require(run.output.errors.empty(), "something went to standard error");

    Require(!run.calls.empty() && run.calls.front().printedBefore == 0,
            "something printed before the client started");
    // From each call to the next, and from the last call to the end of the run.
    for (std::size_t call = 0; call < run.calls.size(); ++call) {
        const std::string_view printed = PrintedBetween(run, call, call + 1);
        Require(printed.empty() || printed.front() == '\n', "something printed does not start with a line feed");
    }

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

    Require(run.status == 1 || firstRelease < run.calls.size(), "status 0 without the teardown");
    if (firstRelease == run.calls.size())
        return;  // an end before the buffer set-up, which releases nothing
    // What was printed last before the releases: the report line, or the
    // message of the failure that ends the run.
    std::string_view last;
    for (std::size_t call = firstRelease; call > 0 && last.empty(); --call)
        last = PrintedBetween(run, call - 1, call);
    if (run.status == 0 && run.objectName == "-")
        Require(last.empty(), "status 0 of a list without names, yet something printed");
    else if (run.status == 0)
        Require(IsReportLine(last, run.objectName), "status 0 without a report line last");
    else
        Require(last.starts_with("\nError! " + run.objectName + "- "), "status 1 without an error message last");
}
