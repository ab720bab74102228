/*
 * Turns fuzz text into a run's settings and its server's answers, in two stages. ReadLdapRunScript
 * feeds the text line by line to a ScriptReader, which stores the run's own settings directly and
 * collects the server's messages as Building records grouped into Answers. Later lines amend the
 * message added last, so order matters and nothing is encoded while lines are still coming. Once
 * the text is used up, Made encodes each record into a PlayedMessage. Lines that do not fit are
 * dropped, not reported.
 */
#include "fuzz/ldap_run_script.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "fuzz/script_text.h"
#include "tests/doubles/ldap_answers.h"

namespace {

// Repeated texts stop growing at this many bytes in all.
constexpr std::size_t kMostRepeatedBytes = std::size_t{1} << 18;
// Silences granted in one run; ScriptReader counts them across all connections and answers.
constexpr int kMostSilences = 2;

constexpr int kBindResponse = 0x61;
constexpr int kSearchResultDone = 0x65;
constexpr int kExtendedResponse = 0x78;
constexpr int kInteger = 0x02;
constexpr const char* kPagedResults = "1.2.840.113556.1.4.319";

// A message while its lines are read.
struct Building {
    // Decides which of the fields below Made reads; the others stay at their defaults.
    enum class Kind { Result, Entry, Reference, Operation, Raw } kind = Kind::Raw;
    int tag = 0;  // of a result
    // Wider than int because scripts may give codes from -2147483648 to 4294967295; Made narrows
    // it, so 4294967295 becomes -1.
    long long code = 0;
    std::string matched;
    std::string diagnostic;
    std::vector<std::string> referrals;
    std::string dn;
    EntryAttributes attributes;
    // Optional rather than an empty string, so that an attrs line without text still replaces the
    // attr lines, with an empty list.
    std::optional<std::string> rawAttributes;
    std::vector<std::string> urls;
    std::string bytes;  // of an operation or a raw message
    std::optional<long long> id;
    std::string controls;

    PlayedMessage Made() const
    {
        PlayedMessage message;
        // Raw bytes go out without an envelope, so ID and controls are left unset.
        if (kind == Kind::Raw) {
            message.raw = true;
            message.bytes = bytes;
            return message;
        }
        // When unset, the message keeps no ID of its own and takes that of the request being
        // answered.
        if (id)
            message.id = Integer(kInteger, *id);
        message.controls = controls;
        switch (kind) {
        case Kind::Result:
            message.operation = ResultOperation(tag, static_cast<int>(code), matched, diagnostic, referrals);
            break;
        case Kind::Entry:
            message.operation = rawAttributes ? SearchResultEntryOfRawAttributes(dn, *rawAttributes)
                                              : SearchResultEntry(dn, attributes);
            break;
        case Kind::Reference:
            message.operation = SearchResultReference(urls);
            break;
        // Raw has already returned above; its label only keeps the switch complete.
        case Kind::Operation:
        case Kind::Raw:
            message.operation = bytes;
            break;
        }
        return message;
    }
};

struct Answer {
    std::vector<Building> messages;
    PlayedAnswer::End end = PlayedAnswer::End::Answered;
    // Closes the answer to new messages, not to amendments: a matched or cookie line after "done
    // 0" still reaches that result.
    bool ended = false;
};

struct ScriptReader {
    LdapRunScript script;
    std::vector<Answer> answers;
    // One budget for the whole script: longname and long lines both draw on it, so many large
    // counts cannot multiply the memory used.
    std::size_t repeatBudget = kMostRepeatedBytes;
    int silences = 0;

    std::string Repeated(std::size_t count, const std::string& text)
    {
        // The leading :: is needed, since the member of the same name hides the free function.
        return ::Repeated(count, text, repeatBudget);
    }

    // The answer that the next message joins: a new one after an end.
    Answer& Open()
    {
        if (answers.empty() || answers.back().ended)
            answers.emplace_back();
        return answers.back();
    }

    // The reference holds only until the next message is added, as the vector may then move its
    // elements.
    Building& Add(Building::Kind kind)
    {
        Answer& answer = Open();
        answer.messages.emplace_back().kind = kind;
        return answer.messages.back();
    }

    void AddResult(int tag, std::string_view fields)
    {
        // A code that is missing or out of range adds no message and leaves the answer open.
        if (const auto code = NextNumber(fields, std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::uint32_t>::max())) {
            Building& result = Add(Building::Kind::Result);
            result.tag = tag;
            result.code = *code;
            answers.back().ended = true;
        }
    }

    // The last message, of this kind; nullptr when there is none.
    Building* Last(std::optional<Building::Kind> kind = std::nullopt)
    {
        // Only the newest answer is searched. After a close line that opened an empty answer,
        // amending lines find nothing and are dropped.
        if (answers.empty() || answers.back().messages.empty())
            return nullptr;
        Building& last = answers.back().messages.back();
        if (kind && last.kind != *kind)
            return nullptr;
        // A raw message is never amended, so an id or control line after it has no effect, nor
        // does it fall back to an earlier message.
        return last.kind == Building::Kind::Raw ? nullptr : &last;
    }

    void AddValue(std::string value)
    {
        // A value needs an entry as the last message and an attr line before it; otherwise it is
        // dropped.
        Building* entry = Last(Building::Kind::Entry);
        if (entry != nullptr && !entry->attributes.empty())
            entry->attributes.back().second.push_back(std::move(value));
    }

    void AddControl(const std::string& type, const std::string& value)
    {
        // Controls accumulate: each line appends one more element, even of a type already present.
        if (Building* message = Last())
            message->controls += Control(type, false, value);
    }

    void End(PlayedAnswer::End end)
    {
        // With no answer open this creates an empty one, so two close lines in a row make two
        // answers.
        Answer& answer = Open();
        answer.end = end;
        answer.ended = true;
    }

    void ReadLine(std::string_view line)
    {
        std::string_view fields = line;
        const std::string_view keyword = NextField(fields);
        if (keyword == "arg") {
            // An argument of a process ends at its first zero byte.
            const std::string argument = Unescaped(fields);
            // Without a zero byte, find gives npos and substr keeps the whole text.
            script.arguments.push_back(argument.substr(0, argument.find('\0')));
        } else if (keyword == "name") {
            script.standardInput += Unescaped(fields) + '\n';
        } else if (keyword == "longname") {
            // "longname 3 ab" gives "ababab" and a line feed, budget permitting; the line feed is
            // added even when the text is cut short.
            if (const auto count = NextNumber(fields, 0, std::numeric_limits<std::uint32_t>::max()))
                script.standardInput += Repeated(static_cast<std::size_t>(*count), Unescaped(fields)) + '\n';
        } else if (keyword == "input") {
            script.standardInput += Unescaped(fields);
        } else if (keyword == "bound") {
            script.bound = true;
        } else if (keyword == "base") {
            script.baseDn = Unescaped(fields);
        } else if (keyword == "bind") {
            AddResult(kBindResponse, fields);
        } else if (keyword == "done") {
            AddResult(kSearchResultDone, fields);
        } else if (keyword == "extended") {
            AddResult(kExtendedResponse, fields);
        } else if (keyword == "matched") {
            if (Building* result = Last(Building::Kind::Result))
                result->matched = Unescaped(fields);
        } else if (keyword == "diagnostic") {
            if (Building* result = Last(Building::Kind::Result))
                result->diagnostic = Unescaped(fields);
        } else if (keyword == "referral") {
            if (Building* result = Last(Building::Kind::Result))
                result->referrals.push_back(Unescaped(fields));
        } else if (keyword == "cookie") {
            AddControl(kPagedResults, PagedResultsValue(0, Unescaped(fields)));
        } else if (keyword == "control") {
            // Taken in a statement of its own because NextField advances fields, and the order in
            // which call arguments are evaluated is not fixed.
            const std::string type(NextField(fields));
            AddControl(type, Unescaped(fields));
        } else if (keyword == "entry") {
            Add(Building::Kind::Entry).dn = Unescaped(fields);
        } else if (keyword == "attr") {
            if (Building* entry = Last(Building::Kind::Entry))
                entry->attributes.push_back({Unescaped(fields), {}});
        } else if (keyword == "value") {
            AddValue(Unescaped(fields));
        } else if (keyword == "long") {
            if (const auto count = NextNumber(fields, 0, std::numeric_limits<std::uint32_t>::max()))
                AddValue(Repeated(static_cast<std::size_t>(*count), Unescaped(fields)));
        } else if (keyword == "attrs") {
            if (Building* entry = Last(Building::Kind::Entry))
                entry->rawAttributes = Unescaped(fields);
        } else if (keyword == "reference") {
            Add(Building::Kind::Reference).urls.push_back(Unescaped(fields));
        } else if (keyword == "url") {
            if (Building* reference = Last(Building::Kind::Reference))
                reference->urls.push_back(Unescaped(fields));
        } else if (keyword == "op") {
            Add(Building::Kind::Operation).bytes = Unescaped(fields);
        } else if (keyword == "raw") {
            Add(Building::Kind::Raw).bytes = Unescaped(fields);
        } else if (keyword == "id") {
            // Negative and oversized IDs are accepted on purpose, so that the client meets them
            // too.
            const auto id = NextNumber(fields, std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::uint32_t>::max());
            Building* message = Last();
            if (id && message != nullptr)
                message->id = *id;
        } else if (keyword == "answer") {
            End(PlayedAnswer::End::Answered);
        } else if (keyword == "close") {
            End(PlayedAnswer::End::Close);
        } else if (keyword == "silent") {
            // The count before the increment is compared: the first two silent lines see 0 and 1
            // and stay silent, the third sees 2 and closes instead.
            End(silences++ < kMostSilences ? PlayedAnswer::End::Silent : PlayedAnswer::End::Close);
        }
    }
};

}  // namespace

LdapRunScript ReadLdapRunScript(std::string_view text)
{
    ScriptReader reader;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        reader.ReadLine(text.substr(0, end));
        // A last line without a line feed is still read, and a final line feed adds no empty line;
        // each pass removes at least one byte, so the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    // A last answer that no line ended is kept too, with the default end, Answered.
    for (const Answer& answer : reader.answers) {
        PlayedAnswer& played = reader.script.answers.emplace_back();
        played.end = answer.end;
        for (const Building& message : answer.messages)
            played.messages.push_back(message.Made());
    }
    // The script is a member, not a local variable, so without the move it would be copied.
    return std::move(reader.script);
}
