/*
 * Reads one schema description by pulling elements from a small tokenizer that only moves forward.
 * The reader expects an opening parenthesis and a first word, then takes keywords until the
 * closing parenthesis. Flags stand alone, while every other keyword has its values consumed by
 * ReadValues, even when they are then dropped, so that the next read begins at a keyword. Both
 * functions advance the same Elements object, so the order of their calls is the order of the
 * text. A failure at any step gives nullopt, not a partly filled description.
 */
#include "nwclient/ldap/names/schema_description.h"

#include <algorithm>

#include "nwclient/schema.h"

namespace {

bool IsBlank(char letter)
{
    return letter == ' ' || letter == '\t' || letter == '\r' || letter == '\n';
}

// The description's elements, one at a time: '(' and ')', quoted values and
// the words between them (OIDs, keywords, '$').
class Elements {
public:
    enum class Kind { Open, Close, Quoted, Word, End, Unreadable };

    explicit Elements(std::string_view text) : text_(text) {}

    Kind Next(std::string& value)
    {
        // Callers pass the same string again after moving from it, so it is emptied first. It
        // stays empty for every kind but Quoted and Word.
        value.clear();
        while (at_ < text_.size() && IsBlank(text_[at_]))
            ++at_;
        if (at_ == text_.size())
            return Kind::End;
        const char letter = text_[at_];
        if (letter == '(' || letter == ')') {
            ++at_;
            return letter == '(' ? Kind::Open : Kind::Close;
        }
        if (letter == '\'')
            return Quoted(value);
        // The letter here is no blank, parenthesis or apostrophe, so a word holds at least one
        // character and the position advances.
        const std::size_t start = at_;
        while (at_ < text_.size() && !IsBlank(text_[at_]) && text_[at_] != '(' && text_[at_] != ')'
               && text_[at_] != '\'')
            ++at_;
        value.assign(text_.substr(start, at_ - start));
        return Kind::Word;
    }

private:
    // The value ends at the first apostrophe after which a blank, a ')' or
    // the end comes.
    Kind Quoted(std::string& value)
    {
        // For 'New Object's DS Rights' the search passes over the apostrophe before the s and
        // stops at the last one. It starts right after the opening apostrophe, so '' reads as an
        // empty value.
        for (std::size_t end = text_.find('\'', at_ + 1); end != std::string_view::npos;
             end = text_.find('\'', end + 1)) {
            if (end + 1 < text_.size() && !IsBlank(text_[end + 1]) && text_[end + 1] != ')')
                continue;
            value = Unescaped(text_.substr(at_ + 1, end - at_ - 1));
            at_ = end + 1;
            return Kind::Quoted;
        }
        return Kind::Unreadable;
    }

    static std::string Unescaped(std::string_view quoted)
    {
        std::string value;
        value.reserve(quoted.size());
        for (std::size_t at = 0; at < quoted.size(); ++at) {
            // Near the end substr gives fewer than three characters, which match neither escape,
            // so escape[1] is read only where it exists. One pass decodes each character once:
            // \5c27 becomes \27, not an apostrophe. Any other backslash is kept.
            const std::string_view escape = quoted.substr(at, 3);
            if (EqualIgnoringCase(escape, "\\27") || EqualIgnoringCase(escape, "\\5c")) {
                value += escape[1] == '2' ? '\'' : '\\';
                at += 2;
            }
            else
                value += quoted[at];
        }
        return value;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// The keywords that take no value.
bool IsFlag(std::string_view keyword)
{
    // A flag missing here would have the next keyword read as its value: in OBSOLETE SYNTAX 1.2,
    // SYNTAX would be swallowed and 1.2 taken for a keyword.
    static constexpr std::string_view kFlags[] = {"OBSOLETE",   "SINGLE-VALUE", "COLLECTIVE", "NO-USER-MODIFICATION",
                                                  "ABSTRACT",   "STRUCTURAL",   "AUXILIARY"};
    return std::ranges::any_of(kFlags, [keyword](std::string_view flag) { return EqualIgnoringCase(keyword, flag); });
}

// A keyword's values: one quoted value or word, or a list of them in
// parentheses ('$' between OIDs left out). False where none can be read.
bool ReadValues(Elements& elements, std::vector<std::string>& values)
{
    std::string value;
    switch (elements.Next(value)) {
    case Elements::Kind::Quoted:
    case Elements::Kind::Word:
        values.push_back(std::move(value));
        return true;
    case Elements::Kind::Open:
        // An empty list succeeds with no values, so callers check the count where it matters. A
        // nested parenthesis, the end of the text or an unreadable value fails.
        for (;;) {
            switch (elements.Next(value)) {
            case Elements::Kind::Close:
                return true;
            case Elements::Kind::Quoted:
            case Elements::Kind::Word:
                if (value != "$")
                    values.push_back(std::move(value));
                break;
            default:
                return false;
            }
        }
    default:
        return false;
    }
}

}  // namespace

std::optional<SchemaDescription> ReadSchemaDescription(std::string_view text)
{
    Elements elements(text);
    SchemaDescription description;
    std::string element;
    if (elements.Next(element) != Elements::Kind::Open || elements.Next(description.oid) != Elements::Kind::Word)
        return std::nullopt;
    std::vector<std::string> keywords;
    for (;;) {
        const Elements::Kind kind = elements.Next(element);
        if (kind == Elements::Kind::Close)
            break;
        if (kind != Elements::Kind::Word)
            return std::nullopt;
        // Upper case lets the comparisons below match any spelling and makes name and NAME count
        // as the same keyword given twice.
        const std::string keyword = UpperCase(element);
        if (std::ranges::find(keywords, keyword) != keywords.end())
            return std::nullopt;
        keywords.push_back(keyword);
        if (IsFlag(keyword)) {
            // The earlier value is kept, so a flag after SINGLE-VALUE does not reset it.
            description.singleValue = description.singleValue || keyword == "SINGLE-VALUE";
            continue;
        }
        std::vector<std::string> values;
        if (!ReadValues(elements, values))
            return std::nullopt;
        if (keyword == "NAME")
            description.names = std::move(values);
        else if (keyword == "SYNTAX" && values.size() == 1)
            description.syntax = std::move(values.front());
        else if (keyword == "X-NDS_NAME") {
            // An empty list is refused here as well as several values. SYNTAX is treated more
            // leniently: without exactly one value it is left empty and reading goes on.
            if (values.size() != 1)
                return std::nullopt;
            description.ndsName = std::move(values.front());
        }
    }
    // Nothing but blanks after the closing parenthesis.
    if (elements.Next(element) != Elements::Kind::End)
        return std::nullopt;
    return description;
}
