/*
 * The tree text built into the program is parsed at the first Find or StartListing and then kept
 * for later calls. Find hands out pointers into the kept tree, so it must not be replaced while
 * they are in use. Lookups go through FindObject and listings through TreeListing.
 */
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "nwclient/client_status.h"
#include "nwclient/tree/sample_tree.h"
#include "nwclient/tree/tree_file.h"

namespace {

class SampleTreeSource : public ObjectSource {
public:
    NWStatus Find(const char* name, std::span<const std::size_t>, const TreeObject*& object) override
    {
        // A failed parse is not remembered: the next call tries again and prints its line again.
        if (!tree_ && !Parse())
            return kClientTreeUnavailable;
        object = FindObject(*tree_, name);
        return object != nullptr ? kClientSuccess : kClientNoSuchEntry;
    }

    NWStatus StartListing(const char* container, bool subtree, std::span<const std::size_t>) override
    {
        if (!tree_ && !Parse())
            return kClientTreeUnavailable;
        return listing_.Start(*tree_, container, subtree);
    }

    // Needs no parsed tree: before a listing has started there are no names, and the end is
    // reported at once.
    NWStatus NextListed(std::string& name, bool& ended) override { return listing_.Next(name, ended); }

private:
    // False after one line on standard error; the tree stays unparsed.
    bool Parse()
    {
        const std::string_view text(reinterpret_cast<const char*>(kSampleTreeText), kSampleTreeSize);
        // Parsed into a local first, so that a failure leaves no half-filled tree in `tree_`.
        Tree tree;
        std::string problem;
        if (!ParseTree(text, tree, problem)) {
            std::fprintf(stderr, "NetWare host client: sample tree: %s\n", problem.c_str());
            return false;
        }
        tree_ = std::move(tree);
        return true;
    }

    std::optional<Tree> tree_;
    TreeListing listing_;
};

}  // namespace

std::unique_ptr<ObjectSource> MakeSampleTreeSource()
{
    return std::make_unique<SampleTreeSource>();
}
