// Fuzz target: nwclient's reading of distinguished names,
// ParseObjectName, and its matching, SameObject and FindObject, on two names:
// the input's text before its first line feed and after it.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nwclient/tree/sample_tree.h"
#include "nwclient/tree/tree_file.h"
#include "fuzz/run_checks.h"

namespace {

const Tree& SampleTree()
{
    static const Tree tree = [] {
        Tree sample;
        std::string problem;
        const std::string_view text(reinterpret_cast<const char*>(kSampleTreeText), kSampleTreeSize);
        Require(ParseTree(text, sample, problem), "the sample tree does not parse");
        return sample;
    }();
    return tree;
}

// A name that the reader accepts has parts, each with a type or none, and a
// key in lower case.
void RequireSoundName(const ObjectName& name)
{
    Require(!name.typelessKey.empty(), "an accepted name without parts");
    Require(std::ranges::none_of(name.typelessKey, [](char letter) { return letter >= 'A' && letter <= 'Z'; }),
            "a key with an upper-case letter");
    Require(!name.values.empty() && name.types.size() == name.values.size(), "not one type for each part");
    Require(SameObject(name, name), "a name that is not the same object as itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t lineFeed = text.find('\n');
    const std::string left(text.substr(0, lineFeed));
    const std::string right(lineFeed == std::string_view::npos ? text : text.substr(lineFeed + 1));

    const std::optional<ObjectName> leftName = ParseObjectName(left);
    const std::optional<ObjectName> rightName = ParseObjectName(right);
    if (leftName)
        RequireSoundName(*leftName);
    if (rightName)
        RequireSoundName(*rightName);
    if (leftName && rightName)
        Require(SameObject(*leftName, *rightName) == SameObject(*rightName, *leftName), "matching is not symmetric");

    for (const std::string& name : {left, right}) {
        const TreeObject* found = FindObject(SampleTree(), name.c_str());
        Require(found == nullptr || ParseObjectName(name.c_str()).has_value(), "an unreadable name found an object");
    }
    return 0;
}
