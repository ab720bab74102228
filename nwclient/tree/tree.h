// The directory tree that nwclient serves, with the faults that a tree
// file can script for testing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "directory/client/client_operations.h"
#include "nwclient/tree/object_name.h"
#include "nwclient/schema.h"

struct StoredValue {
    std::string bytes;        // strings, octet strings and the stream's content
    std::int32_t number = 0;  // integers
    bool wellFormed = true;   // false: the server's value is not one of the attribute's syntax
    // Those bytes where their source keeps them for as long as the object
    // lives (an LDAP answer's values), so that they are not copied once
    // more; `bytes` is then empty.
    std::string_view held = {};
};

// The bytes of a string, octet string or stream value, wherever they are kept.
inline std::string_view ValueBytes(const StoredValue& value)
{
    return value.held.data() != nullptr ? value.held : std::string_view(value.bytes);
}

struct TreeObject {
    ObjectName name;
    std::string writtenName;  // as the tree gives it
    // Indexed like kSchema; an attribute the object lacks has no values.
    std::array<std::vector<StoredValue>, kSchemaAttributeCount> attributes;
    std::size_t place = 0;  // in the tree file: 0 for its first object
};

// One operation fails with `status` on its `callNumber`th call (1 for the first).
struct ScriptedFailure {
    std::string operation;
    std::uint64_t callNumber = 1;
    NWStatus status = 0;
};

inline constexpr std::uint32_t kDefaultResultCapacity = 4096;

struct FaultSettings {
    std::vector<ScriptedFailure> failures;
    std::uint32_t resultCapacity = kDefaultResultCapacity;  // bytes by nwclient's measure
    bool unreadableNotes = false;                 // the notes stream opens but every read fails
    // Every size query answers this instead, and a value fetch then writes at
    // most that many bytes of the value.
    std::optional<std::uint32_t> reportedValueSize;
};

struct Tree {
    std::unordered_map<std::string, TreeObject> objects;  // by ObjectName::typelessKey
    FaultSettings faults;
};

// The object of that name, or nullptr.
const TreeObject* FindObject(const Tree& tree, const char* name);

// The names of the objects directly in the container, or at any depth below
// it for a subtree, as the directory lists them (ListedName), in the order of
// the tree file (an empty name for an object without one, in its place);
// kClientNoSuchEntry when the
// container holds no object, directly or further down (an empty container
// holds only containers that hold objects).
NWStatus ListObjects(const Tree& tree, const char* container, bool subtree, std::vector<std::string>& names);

// One listing of a tree's container, its names given one a call.
class TreeListing {
public:
    // The container's names listed anew; 0 or the status (ListObjects).
    NWStatus Start(const Tree& tree, const char* container, bool subtree);
    // The next name (empty for an object without one); `ended` true, and no
    // name, after the last.
    NWStatus Next(std::string& name, bool& ended);

private:
    std::vector<std::string> names_;
    std::size_t next_ = 0;
};
