/*
 * Reads the text of a DN in one pass from left to right. Dn splits it at ',' into RDNs and at '+'
 * into values; AttributeValue reads each type, the '=' and a value in hex or string form. All of
 * them share the position at_, which only moves forward, and the first failure makes the whole
 * result nothing. A Reader therefore serves for one call of Dn.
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

    std::optional<DistinguishedName> Dn()
    {
        DistinguishedName dn;
        SkipSpaces();
        // Empty text, or spaces alone, is the root's DN with no RDNs, not a failure.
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
            // Another RDN must follow the comma: "cn=a," fails, as Type then finds neither letter
            // nor digit.
            SkipSpaces();
        }
    }

private:
    bool AtEnd() const { return at_ >= text_.size(); }
    // The '\0' at the end is no letter, digit or hyphen, so loops that test Next() stop there
    // without a bounds check of their own.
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
                // Each dot must be followed by a number: "2.5" is read whole, "2." is refused.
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
        // StringValue has already consumed its trailing spaces; this is for those after a hex
        // value.
        SkipSpaces();
        return value;
    }

    bool HexValue(std::string& bytes)
    {
        // Digits are taken in pairs: "4142" gives "AB", while "414" fails at the 4 without a
        // partner. Reading stops at the first other character, which the callers then have to
        // accept as a space, a separator or the end.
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
                const int high = HexDigit(escaped);
                // A hex pair stands for one byte: \2C gives 2 * 16 + 12 = 44, a comma. None of the
                // characters that may be escaped singly is a hex digit, so the two forms cannot be
                // confused.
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
                // An escaped space counts as part of the value: for "a\20" and two plain spaces,
                // value grows to 4 characters but kept stays at 2, and the resize below leaves "a"
                // and one space.
                kept = value.size();
                continue;
            }
            // These must be escaped in a value. The loop's AtEnd() check means that a '\0' here is
            // a byte of the text itself, not its end.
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

}  // namespace

std::optional<DistinguishedName> ReadDnText(std::string_view text)
{
    return Reader(text).Dn();
}
