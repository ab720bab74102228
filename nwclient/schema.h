// The part of the directory schema that the host client knows: the nine
// application attributes, each with its syntax.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The syntax identifier also says in which form a value is delivered.
enum class HostSyntax : std::uint32_t {
    CaseIgnoreString = 3,  // a zero-terminated string written to the destination
    Integer = 8,           // a signed 32-bit integer
    OctetString = 9,       // a counted-string record, the bytes right after it
    Stream = 21,           // a small stream value; the content is read as a stream
};

struct SchemaAttribute {
    const char* name;  // spelled as the schema spells it
    HostSyntax syntax;
};

inline constexpr std::size_t kSchemaAttributeCount = 9;

inline constexpr std::array<SchemaAttribute, kSchemaAttributeCount> kSchema{{
    {"App:Administrator Notes", HostSyntax::Stream},
    {"App:Caption", HostSyntax::CaseIgnoreString},
    {"App:Description", HostSyntax::CaseIgnoreString},
    {"App:GUID", HostSyntax::OctetString},
    {"App:Icon Order", HostSyntax::Integer},
    {"App:Path", HostSyntax::OctetString},
    {"App:Parameters", HostSyntax::OctetString},
    {"App:Version String", HostSyntax::OctetString},
    {"App:Working Directory", HostSyntax::OctetString},
}};

// The schema attribute of that name, compared without regard to letter case.
std::optional<std::size_t> FindSchemaAttribute(std::string_view name);

// Letter case folded for the 26 letters of ASCII; other bytes unchanged.
bool EqualIgnoringCase(std::string_view left, std::string_view right);
std::string LowerCase(std::string_view text);
