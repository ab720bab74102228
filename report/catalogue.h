// The nine attributes of an NDS Application object that KAVORINE knows, and
// the run state of each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How a value becomes text.
enum class ValueKind {
    StreamText,     // read through a stream opened on the attribute
    DirectString,   // a zero-terminated string written by the client
    CountedString,  // a length and a pointer to that many bytes
    IntegerValue,   // a signed 32-bit integer, shown in decimal
};

struct AttributeEntry {
    const char* upperSwitch;
    const char* lowerSwitch;
    const char* requestName;   // put into the read request
    const char* matchName;     // compared with the names the directory returns
    ValueKind valueKind;
    const char* reportLabel;
    int reportPosition;        // 1 to 9
};

inline constexpr std::size_t kAttributeCount = 9;

// Row order is the order in which both lookups test the rows.
inline constexpr std::array<AttributeEntry, kAttributeCount> AttributeCatalogue{{
    {"/A", "/a", "App:Administrator Notes", "App:Administrator Notes", ValueKind::StreamText, "Admin", 1},
    {"/T", "/t", "App:Caption", "App:Caption", ValueKind::DirectString, "Title", 7},
    {"/D", "/d", "App:Description", "App:Description", ValueKind::DirectString, "Descript", 2},
    {"/G", "/g", "App:GUID", "App:GUID", ValueKind::CountedString, "GUID", 3},
    {"/I", "/i", "app:icon order", "App:Icon Order", ValueKind::IntegerValue, "Icon", 4},
    {"/P", "/p", "App:Path", "App:Path", ValueKind::CountedString, "Path", 5},
    {"/Q", "/q", "App:Parameters", "App:Parameters", ValueKind::CountedString, "Par", 6},
    {"/V", "/v", "App:Version String", "App:Version String", ValueKind::CountedString, "Ver", 8},
    {"/W", "/w", "App:Working Directory", "App:Working Directory", ValueKind::CountedString, "Work", 9},
}};

// hitCount: 0 not requested, 1 requested, 2 or more a value is in valueText,
// which holds the value whole, whatever its length.
struct AttributeSlot {
    std::int32_t hitCount = 0;
    std::string valueText;
};

using AttributeSlots = std::array<AttributeSlot, kAttributeCount>;

// The row whose switch is the whole argument, in either letter case.
std::optional<std::size_t> FindBySwitch(std::string_view argument);

// The row whose match name is exactly the name, letter case included.
std::optional<std::size_t> FindByMatchName(std::string_view name);
