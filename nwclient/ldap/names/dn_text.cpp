/*
 * Reads the text of a distinguished name into RDNs in two ways. Reader walks the whole grammar
 * with one position that its methods move forward and never back; ReadDnText is its entry.
 * PlainRdn and ReadPlainDn split only the simple form, writing into the strings that the caller's
 * name already has. ReadDnInto tries these first and hands what they turn down to ReadDn, so the
 * plain form must stay one that the full reading would split alike.
 */
#include "nwclient/ldap/names/distinguished_name.h"

#include "nwclient/ldap/shown_text.h"

namespace {

bool IsAlpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // An empty text, or one of spaces alone, is the root, with no RDN. After a separator another
    // attribute value must follow, so `o=Acme,` is refused.
    std::optional<DistinguishedName> Dn()
    {
        DistinguishedName dn;
        SkipSpaces();
        if (AtEnd())
            return dn;
        for (;;) {
            Rdn rdn;
            for (;;) {
                std::optional<DnValue> value = AttributeValue();
                if (!value)
                    return std::nullopt;
                rdn.push_back(std::move(*value));
                if (!Take('+'))
                    break;
                SkipSpaces();
            }
            dn.push_back(std::move(rdn));
            if (AtEnd())
                return dn;
            if (!Take(','))
                return std::nullopt;
            SkipSpaces();
        }
    }

private:
    bool AtEnd() const { return at_ >= text_.size(); }
    // At the end this gives a zero byte, which spares the callers a bound check of their own; a
    // zero byte in the text looks the same, so StringValue asks AtEnd as well.
    char Next() const { return AtEnd() ? '\0' : text_[at_]; }
    bool Take(char c)
    {
        if (AtEnd() || text_[at_] != c)
            return false;
        ++at_;
        return true;
    }
    void SkipSpaces()
    {
        while (Take(' ')) {
        }
    }

    // A descriptor (a letter, then letters, digits and hyphens) or a
    // numeric OID (numbers joined by dots).
    bool Type(std::string& type)
    {
        const std::size_t start = at_;
        if (IsAlpha(Next())) {
            while (IsAlpha(Next()) || IsDigit(Next()) || Next() == '-')
                ++at_;
        } else {
            for (;;) {
                if (!IsDigit(Next()))
                    return false;
                while (IsDigit(Next()))
                    ++at_;
                if (!Take('.'))
                    break;
            }
        }
        type = std::string(text_.substr(start, at_ - start));
        return true;
    }

    std::optional<DnValue> AttributeValue()
    {
        DnValue value;
        if (!Type(value.type))
            return std::nullopt;
        SkipSpaces();
        if (!Take('='))
            return std::nullopt;
        SkipSpaces();
        if (Take('#')) {
            value.hex = true;
            if (!HexValue(value.value))
                return std::nullopt;
        } else if (!StringValue(value.value)) {
            return std::nullopt;
        }
        SkipSpaces();
        return value;
    }

    bool HexValue(std::string& bytes)
    {
        // Stops at the first byte that is no hex digit; after it the callers allow only spaces, a
        // separator or the end. `#4142` gives the two bytes `AB`, `#414` is refused for its lone
        // digit, and `#` alone gives an empty value.
        while (HexDigit(Next()) >= 0) {
            const int high = HexDigit(Next());
            ++at_;
            const int low = HexDigit(Next());
            if (low < 0)
                return false;
            ++at_;
            bytes += static_cast<char>(high * 16 + low);
        }
        return true;
    }

    // Up to the next unescaped ',' or '+', its trailing unescaped spaces not
    // counted.
    bool StringValue(std::string& value)
    {
        std::size_t kept = 0;  // the length without trailing unescaped spaces
        while (!AtEnd() && Next() != ',' && Next() != '+') {
            const char c = Next();
            ++at_;
            if (c == '\\') {
                if (AtEnd())
                    return false;
                const char escaped = Next();
                ++at_;
                // A hex pair is tried first: `\2C` becomes 2 * 16 + 12 = 44, a comma. None of the
                // characters that may be escaped singly is a hex digit, so the two cases do not
                // overlap.
                const int high = HexDigit(escaped);
                if (high >= 0) {
                    const int low = HexDigit(Next());
                    if (low < 0)
                        return false;
                    ++at_;
                    value += static_cast<char>(high * 16 + low);
                } else if (std::string_view(" \"#+,;<=>\\").find(escaped) != std::string_view::npos) {
                    value += escaped;
                } else {
                    return false;
                }
                // An escaped space counts as kept: for `Acme`, an escaped space and a plain one,
                // the length reaches 6 but kept stays 5, and only the plain one is cut.
                kept = value.size();
                continue;
            }
            if (c == '"' || c == ';' || c == '<' || c == '>' || c == '\0')
                return false;
            value += c;
            if (c != ' ')
                kept = value.size();
        }
        value.resize(kept);
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// True for a byte that a value in the plain form may hold (a blank only
// inside it).
bool IsPlainValueByte(char c)
{
    // Narrower than StringValue, which takes '=' and an inner '#' as they stand; a value with
    // these goes to the full reading.
    return c >= ' ' && c <= '~' && std::string_view("\"#+,;<=>\\").find(c) == std::string_view::npos;
}

// The plain form's RDN `type=value` at the start of `text`, up to the next
// ',' or the end; false where the text does not start with one.
bool PlainRdn(std::string_view text, std::string_view& type, std::string_view& value)
{
    std::size_t at = 0;
    if (text.empty() || !IsAlpha(text[0]))
        return false;
    while (at < text.size() && (IsAlpha(text[at]) || IsDigit(text[at]) || text[at] == '-'))
        ++at;
    if (at == text.size() || text[at] != '=')
        return false;
    type = text.substr(0, at);
    const std::size_t start = ++at;
    while (at < text.size() && text[at] != ',') {
        if (!IsPlainValueByte(text[at]))
            return false;
        ++at;
    }
    value = text.substr(start, at - start);
    return !value.empty() && value.front() != ' ' && value.back() != ' ';
}

// The plain form split into `dn`'s room; false where the text is not of it.
bool ReadPlainDn(std::string_view text, DistinguishedName& dn)
{
    std::size_t rdns = 0;
    for (;;) {
        std::string_view type;
        std::string_view value;
        if (!PlainRdn(text, type, value))
            return false;
        if (rdns == dn.size())
            dn.emplace_back();
        Rdn& rdn = dn[rdns++];
        // Drops the further values that a multi-valued RDN of an earlier name may have left here.
        rdn.resize(1);
        rdn.front().type.assign(type);
        rdn.front().value.assign(value);
        rdn.front().hex = false;
        text.remove_prefix(type.size() + 1 + value.size());
        if (text.empty())
            break;
        // After a comma at the very end the text is now empty, and PlainRdn refuses it in the next
        // round.
        text.remove_prefix(1);  // the ','
    }
    // RDNs of a longer earlier name would otherwise stay at the end.
    dn.resize(rdns);
    return true;
}

}  // namespace

bool ReadDnInto(std::string_view text, DistinguishedName& dn)
{
    if (ReadPlainDn(text, dn))
        return true;
    // The plain attempt may have overwritten some RDNs by now; a name read here replaces them all,
    // but on false `dn` holds no usable name.
    std::optional<DistinguishedName> read = ReadDn(text);
    if (!read)
        return false;
    dn = std::move(*read);
    return true;
}

std::optional<DistinguishedName> ReadDnText(std::string_view text)
{
    return Reader(text).Dn();
}
