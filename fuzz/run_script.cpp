/*
 * Turns the text of a fuzz input into a RunScript, one line at a time. ReadRunScript cuts the
 * lines and hands each to a ScriptReader, whose ReadLine takes off the keyword and puts the other
 * fields into the script or its client. The fields are one shrinking view, so the Next calls must
 * stand in the order of the fields. Results, listed names and the repeat budget carry over between
 * lines, so what a line does can depend on those before it.
 */
#include "fuzz/run_script.h"

#include "fuzz/script_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace {

// Repeated texts stop growing at this many bytes in all.
constexpr std::size_t kMostRepeatedBytes = std::size_t{1} << 16;
constexpr std::int64_t kMostPointerOffset = std::int64_t{1} << 20;

// NextNumber works in 64 bits, so these bounds refuse what the later cast would change: 2147483648
// is refused as an int rather than turned negative.
constexpr std::int64_t kIntMin = std::numeric_limits<int>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
constexpr std::int64_t kUint32Max = std::numeric_limits<std::uint32_t>::max();

std::optional<int> NextInt(std::string_view& fields)
{
    const auto number = NextNumber(fields, kIntMin, kIntMax);
    return number ? std::optional<int>(static_cast<int>(*number)) : std::nullopt;
}

std::optional<std::uint32_t> NextUint32(std::string_view& fields)
{
    const auto number = NextNumber(fields, 0, kUint32Max);
    return number ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*number)) : std::nullopt;
}

struct ScriptReader {
    RunScript script;
    std::size_t repeatBudget = kMostRepeatedBytes;

    // An attr line ahead of any read line lands in a first result made here on demand. The
    // reference holds only until the next result is added.
    std::vector<FakeAttribute>& CurrentResult()
    {
        if (script.client.results.empty())
            script.client.results.emplace_back();
        return script.client.results.back();
    }

    // Charges each repeating line to the script's one budget; the :: reaches the free function
    // that this member hides.
    std::string Repeated(std::size_t count, const std::string& text)
    {
        return ::Repeated(count, text, repeatBudget);
    }

    // Making the list, even an empty one, is what tells a client that can list from one that
    // cannot.
    std::vector<std::string>& ListedNames()
    {
        if (!script.client.listedNames)
            script.client.listedNames.emplace();
        return *script.client.listedNames;
    }

    // A value without an attribute before it in the current result is dropped.
    void AddValue(std::string value)
    {
        if (!CurrentResult().empty())
            CurrentResult().back().values.push_back(std::move(value));
    }

    // A call-numbered answer: CALL N.
    template <typename Answer, typename Read>
    void ReadAnswer(std::string_view fields, std::map<int, Answer>& answers, Read readAnswer)
    {
        // Both fields are read before either is tested, and a later line for the same call
        // replaces the earlier answer.
        const std::optional<int> call = NextInt(fields);
        const auto answer = readAnswer(fields);
        if (call && answer)
            answers[*call] = static_cast<Answer>(*answer);
    }

    void ReadLine(std::string_view line)
    {
        FakeClient& client = script.client;
        std::string_view fields = line;
        const std::string_view keyword = NextField(fields);
        if (keyword == "arg") {
            // An argument of a process ends at its first zero byte.
            const std::string argument = Unescaped(fields);
            script.arguments.push_back(argument.substr(0, argument.find('\0')));
        } else if (keyword == "read") {
            client.results.emplace_back();
        } else if (keyword == "object") {
            // The size is the number of the last result begun: with two begun, read 2 gets -1 and
            // result 3 starts. try_emplace leaves a value that an earlier iteration line gave that
            // read.
            client.iterationValues.try_emplace(static_cast<int>(client.results.size()), kNoMoreIterations);
            client.results.emplace_back();
        } else if (keyword == "attr") {
            // The condition takes the number off first, so the name is the whole rest of the line,
            // blanks included.
            if (const std::optional<std::uint32_t> syntax = NextUint32(fields))
                CurrentResult().push_back({Unescaped(fields), *syntax, {}});
        } else if (keyword == "value") {
            AddValue(Unescaped(fields));
        } else if (keyword == "long") {
            if (const std::optional<std::uint32_t> count = NextUint32(fields))
                AddValue(Repeated(*count, Unescaped(fields)));
        } else if (keyword == "notes") {
            client.notes += Unescaped(fields);
        } else if (keyword == "fill") {
            if (const std::optional<std::uint32_t> count = NextUint32(fields))
                client.notes += Repeated(*count, Unescaped(fields));
        } else if (keyword == "fail") {
            const std::string operation(NextField(fields));
            // Read in the line's order, call then status; Fail takes them the other way round.
            const std::optional<int> call = NextInt(fields);
            const std::optional<int> status = NextInt(fields);
            if (call && status)
                client.Fail(operation, *status, *call);
        } else if (keyword == "count") {
            ReadAnswer(fields, client.reportedCounts, NextUint32);
        } else if (keyword == "values") {
            ReadAnswer(fields, client.reportedValueCounts, NextUint32);
        } else if (keyword == "size") {
            ReadAnswer(fields, client.reportedSizes, NextUint32);
        } else if (keyword == "iteration") {
            ReadAnswer(fields, client.iterationValues, NextInt);
        } else if (keyword == "deliver") {
            ReadAnswer(fields, client.deliveredCounts, NextInt);
        } else if (keyword == "record") {
            const std::optional<int> call = NextInt(fields);
            const std::optional<std::uint32_t> length = NextUint32(fields);
            if (!call || !length)
                return;
            // A null record keeps the empty offset set here; otherwise an unreadable offset drops
            // the whole line, with nothing stored for the call.
            FakeRecord record{*length, std::nullopt};
            if (fields != "null") {
                const auto offset = NextNumber(fields, -kMostPointerOffset, kMostPointerOffset);
                if (!offset)
                    return;
                record.dataOffset = static_cast<std::ptrdiff_t>(*offset);
            }
            client.writtenRecords[*call] = record;
        } else if (keyword == "largest") {
            if (const std::optional<int> largest = NextInt(fields))
                client.largestRead = *largest;
        } else if (keyword == "failread") {
            if (const std::optional<int> read = NextInt(fields))
                client.failingRead = *read;
        } else if (keyword == "nodescriptor") {
            client.descriptorFails = true;
        } else if (keyword == "noblock") {
            if (const std::optional<int> block = NextInt(fields))
                script.failingBlock = *block;
        } else if (keyword == "name") {
            script.standardInput += Unescaped(fields) + '\n';
        } else if (keyword == "longname") {
            // With a count of 0 or the budget spent, the line feed is still added, which makes an
            // empty line.
            if (const std::optional<std::uint32_t> count = NextUint32(fields))
                script.standardInput += Repeated(*count, Unescaped(fields)) + '\n';
        } else if (keyword == "input") {
            script.standardInput += Unescaped(fields);
        } else if (keyword == "lists") {
            ListedNames();
        } else if (keyword == "listed") {
            ListedNames().push_back(Unescaped(fields));
        } else if (keyword == "longlisted") {
            if (const std::optional<std::uint32_t> count = NextUint32(fields))
                ListedNames().push_back(Repeated(*count, Unescaped(fields)));
        } else if (keyword == "nomemory") {
            if (const auto bytes = NextNumber(fields, 0, std::numeric_limits<std::int64_t>::max()))
                script.largestAllocation = static_cast<std::size_t>(*bytes);
        }
    }
};

}  // namespace

RunScript ReadRunScript(std::string_view text)
{
    ScriptReader reader;
    reader.script.client.results.clear();
    while (!text.empty()) {
        // Without a line feed, substr takes all that is left and the text is then emptied, so a
        // last line needs no line end.
        const std::size_t end = text.find('\n');
        reader.ReadLine(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    // Even an empty input leaves the client one result, without attributes.
    if (reader.script.client.results.empty())
        reader.script.client.results.emplace_back();
    // A plain return would copy, since the script is a member of the local and not the local
    // itself.
    return std::move(reader.script);
}
