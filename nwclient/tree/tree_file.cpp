/*
 * Builds a Tree from JSON text and gives up at the first misfit. The bytes of the file are
 * gathered, parsed into one document and walked from the top down: the objects, their attributes,
 * the values of each, then the faults. A misfit found on the walk is thrown as a TreeProblem whose
 * text names the place, and ParseTree turns it, like an error of the JSON library, into the
 * caller's problem text. The walk uses the document up, since strings are moved out of it.
 */
#include "nwclient/tree/tree_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "nwclient/regular_file.h"
#include "nwclient/state/client_state.h"

namespace {

// The objects in the order of the file, which their listings keep.
using json = nlohmann::ordered_json;

// Thrown on the first part of the file that does not fit.
struct TreeProblem {
    std::string what;
};

std::string Quoted(std::string_view text)
{
    std::string quoted(1, '"');
    quoted.append(text);
    quoted += '"';
    return quoted;
}

// A whole JSON number from -2^31 to 2^31 - 1.
bool FitsInt32(const json& value)
{
    // Large unsigned numbers are compared as unsigned: read as a signed 64-bit number,
    // 18446744073709551615 would become -1 and pass.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max();
    return value.is_number_integer() && value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min()
           && value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
}

// Takes the value by a reference it may change, because a string is moved out rather than copied.
// Any syntax other than Integer, Stream included, takes the string branch.
StoredValue ReadValue(json& value, Syntax syntax, const std::string& where)
{
    StoredValue stored;
    if (syntax == Syntax::Integer) {
        if (!value.is_number_integer())
            throw TreeProblem{where + " takes whole numbers"};
        if (!FitsInt32(value))
            throw TreeProblem{where + " takes signed 32-bit numbers"};
        // Narrowing loses nothing here, since FitsInt32 has held the number to the 32-bit range.
        stored.number = static_cast<std::int32_t>(value.get<std::int64_t>());
        return stored;
    }
    if (!value.is_string())
        throw TreeProblem{where + " takes strings"};
    stored.bytes = std::move(value.get_ref<std::string&>());
    return stored;
}

// A bare value and a list of one give the same result: 5 and [5] both become one stored value. A
// Stream attribute takes only the bare form, so a list is refused for it even with one element.
std::vector<StoredValue> ReadValues(json& values, Syntax syntax, const std::string& where)
{
    if (!values.is_array())
        return {ReadValue(values, syntax, where)};
    if (syntax == Syntax::Stream)
        throw TreeProblem{where + " takes one value"};
    // An empty vector is how ReadObject recognises an attribute not yet given, so an empty list
    // must not get through.
    if (values.empty())
        throw TreeProblem{where + " has no value"};
    std::vector<StoredValue> stored;
    for (json& value : values)
        stored.push_back(ReadValue(value, syntax, where));
    return stored;
}

// The schema index found for an attribute name serves twice: as the slot in the object's
// attributes and as the row that gives the syntax for reading its values.
TreeObject ReadObject(const std::string& name, json& attributes)
{
    const std::string where = "object " + Quoted(name);
    const std::optional<ObjectName> parsed = ParseObjectName(name);
    if (!parsed)
        throw TreeProblem{where + " is not a distinguished name"};
    if (!attributes.is_object())
        throw TreeProblem{where + " must hold an object of attributes"};

    TreeObject object{*parsed, name, {}};
    for (const auto& [attributeName, values] : attributes.items()) {
        const std::optional<std::size_t> index = FindSchemaAttribute(attributeName);
        const std::string attributeWhere = where + ": attribute " + Quoted(attributeName);
        if (!index)
            throw TreeProblem{attributeWhere + " is not an application attribute"};
        // The parser keeps one entry for each key, so this is reached when two different keys find
        // the same schema row.
        if (!object.attributes[*index].empty())
            throw TreeProblem{attributeWhere + " is given twice"};
        object.attributes[*index] = ReadValues(values, kSchema[*index].syntax, attributeWhere);
    }
    return object;
}

// The parser stores whole numbers without a minus sign as unsigned, so -1 and 1.0 both fail the
// first test. The range is tested in 64 bits before narrowing: 4294967295 passes, 4294967296 does
// not.
std::uint32_t ReadCount(const json& value, const std::string& where)
{
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
        throw TreeProblem{where + " takes a number from 0 to 4294967295"};
    return value.get<std::uint32_t>();
}

ScriptedFailure ReadFailure(const json& entry)
{
    const std::string where = "faults: fail";
    // Both keys must be known to exist before they are looked up below, as operator[] on a const
    // JSON object may not be used with a missing key.
    if (!entry.is_object() || !entry.contains("operation") || !entry.contains("status"))
        throw TreeProblem{where + " entries take \"operation\", \"status\" and, if not 1, \"call\""};
    const json& operation = entry["operation"];
    if (!operation.is_string() || !IsClientOperationName(operation.get<std::string>()))
        throw TreeProblem{where + ": " + operation.dump() + " is not a client operation"};
    const json& status = entry["status"];
    if (!status.is_number_integer() || !FitsInt32(status) || status.get<std::int64_t>() == 0)
        throw TreeProblem{where + ": \"status\" takes a non-zero signed 32-bit number"};
    // The call number starts at 1, which stands when the entry has no "call".
    ScriptedFailure failure{operation.get<std::string>(), 1, static_cast<NWStatus>(status.get<std::int64_t>())};
    if (entry.contains("call")) {
        failure.callNumber = ReadCount(entry["call"], where + ": \"call\"");
        if (failure.callNumber == 0)
            throw TreeProblem{where + ": \"call\" counts from 1"};
    }
    // Without this check a misspelt "call" would be passed over and the failure would quietly
    // apply to call 1.
    for (const auto& [key, value] : entry.items()) {
        if (key != "operation" && key != "status" && key != "call")
            throw TreeProblem{where + ": unknown setting " + Quoted(key)};
    }
    return failure;
}

// Settings that the file leaves out keep the defaults of FaultSettings. Failures are appended in
// file order, and two for the same operation and call are both kept.
FaultSettings ReadFaults(const json& faults)
{
    if (!faults.is_object())
        throw TreeProblem{"\"faults\" must be an object"};
    FaultSettings settings;
    for (const auto& [key, value] : faults.items()) {
        if (key == "fail") {
            if (!value.is_array())
                throw TreeProblem{"faults: \"fail\" takes a list"};
            for (const json& entry : value)
                settings.failures.push_back(ReadFailure(entry));
        } else if (key == "resultCapacity") {
            settings.resultCapacity = ReadCount(value, "faults: \"resultCapacity\"");
        } else if (key == "unreadableNotes") {
            if (!value.is_boolean())
                throw TreeProblem{"faults: \"unreadableNotes\" takes true or false"};
            settings.unreadableNotes = value.get<bool>();
        } else if (key == "reportedValueSize") {
            settings.reportedValueSize = ReadCount(value, "faults: \"reportedValueSize\"");
        } else {
            throw TreeProblem{"faults: unknown setting " + Quoted(key)};
        }
    }
    return settings;
}

// Takes the document by value because the readers below move strings out of it.
Tree ReadTree(json document)
{
    if (!document.is_object() || !document.contains("objects") || !document["objects"].is_object())
        throw TreeProblem{"the file must hold an object with \"objects\""};
    Tree tree;
    // Runs before any object is read, so an unknown top-level key is reported ahead of a misfit
    // inside an object.
    for (const auto& [key, value] : document.items()) {
        if (key != "objects" && key != "faults")
            throw TreeProblem{"unknown setting " + Quoted(key)};
    }
    for (const auto& [name, attributes] : document["objects"].items()) {
        TreeObject object = ReadObject(name, attributes);
        // The number of objects stored so far is this one's position in the file: 0 for the first,
        // 2 for the third. A duplicate ends the reading, so the positions have no gaps.
        object.place = tree.objects.size();
        // Copied out first, because the next statement moves the object that the key belongs to.
        const std::string key = object.name.typelessKey;
        // Names that are spelled differently but share a key count as one object; emplace then
        // inserts nothing and returns false.
        if (!tree.objects.emplace(key, std::move(object)).second)
            throw TreeProblem{"object " + Quoted(name) + " names an object given before"};
    }
    if (document.contains("faults"))
        tree.faults = ReadFaults(document["faults"]);
    return tree;
}

}  // namespace

bool ParseTree(std::string_view text, Tree& tree, std::string& problem)
{
    try {
        // The assignment happens only once ReadTree has returned, so on a misfit the caller's tree
        // stays as it was.
        tree = ReadTree(json::parse(text));
        return true;
    } catch (const json::exception& error) {
        problem = error.what();
    } catch (const TreeProblem& error) {
        problem = error.what;
    }
    return false;
}

// Once the stream is open, each return below closes it first. The whole text is gathered before
// parsing starts.
bool ReadTreeFile(const char* path, Tree& tree, std::string& problem)
{
    std::FILE* file = OpenRegularFileStream(path, problem);
    if (file == nullptr)
        return false;
    std::string text;
    char chunk[65536];
    std::size_t got = 0;
    // A result of 0 means either the end of the file or a read error; ferror tells them apart
    // after the loop.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // No JSON text holds a zero byte: reading stops at one, so that a
        // device such as /dev/zero is not read without end.
        if (std::memchr(chunk, '\0', got) != nullptr) {
            std::fclose(file);
            problem = "not a JSON text: it holds a zero byte";
            return false;
        }
        text.append(chunk, got);
    }
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may set errno itself and would then spoil the message.
    const int error = errno;
    std::fclose(file);
    if (failed) {
        problem = std::string("cannot read: ") + std::strerror(error);
        return false;
    }
    return ParseTree(text, tree, problem);
}
