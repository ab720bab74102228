// The part of the directory schema that nwclient knows: the nine
// application attributes, each with its syntax.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The syntax identifier also says in which form a value is delivered.
enum class Syntax : std::uint32_t {
    CaseIgnoreString = 3,  // a zero-terminated string written to the destination
    Integer = 8,           // a signed 32-bit integer
    OctetString = 9,       // a counted-string record, the bytes right after it
    Stream = 21,           // a small stream value; the content is read as a stream
};

struct SchemaAttribute {
    const char* name;  // spelled as the schema spells it
    Syntax syntax;
};

inline constexpr std::size_t kSchemaAttributeCount = 9;

inline constexpr std::array<SchemaAttribute, kSchemaAttributeCount> kSchema{{
    {"App:Administrator Notes", Syntax::Stream},
    {"App:Caption", Syntax::CaseIgnoreString},
    {"App:Description", Syntax::CaseIgnoreString},
    {"App:GUID", Syntax::OctetString},
    {"App:Icon Order", Syntax::Integer},
    {"App:Path", Syntax::OctetString},
    {"App:Parameters", Syntax::OctetString},
    {"App:Version String", Syntax::OctetString},
    {"App:Working Directory", Syntax::OctetString},
}};

// The schema attribute of that name, compared without regard to letter case.
std::optional<std::size_t> FindSchemaAttribute(std::string_view name);

// Letter case folded for the 26 letters of ASCII; other bytes unchanged.
inline char FoldCase(char letter)
{
    return (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a') : letter;
}
bool EqualIgnoringCase(std::string_view left, std::string_view right);
std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);
