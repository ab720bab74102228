/*
 * Objects of a parsed tree are found by name and containers are listed from it. A lookup is one
 * probe of the map and a check of the types, while a listing goes through the whole tree, because
 * a container is known only by the names below it. TreeListing collects the names at Start and
 * gives out one for each Next; another Start drops what was left.
 */
#include "nwclient/tree/tree.h"

#include <algorithm>

#include "nwclient/client_status.h"
#include "nwclient/control_characters.h"
#include "nwclient/object_source.h"

namespace {

class TreeSource : public ObjectSource {
public:
    explicit TreeSource(Tree tree) : tree_(std::move(tree)) {}

    // The attribute list goes unused, since the tree's object already holds its values for the
    // whole schema.
    NWStatus Find(const char* name, std::span<const std::size_t>, const TreeObject*& object) override
    {
        object = FindObject(tree_, name);
        return object != nullptr ? kClientSuccess : kClientNoSuchEntry;
    }

    NWStatus StartListing(const char* container, bool subtree, std::span<const std::size_t>) override
    {
        return listing_.Start(tree_, container, subtree);
    }

    NWStatus NextListed(std::string& name, bool& ended) override { return listing_.Next(name, ended); }

private:
    Tree tree_;
    TreeListing listing_;
};

}  // namespace

const TreeObject* FindObject(const Tree& tree, const char* name)
{
    const std::optional<ObjectName> wanted = ParseObjectName(name);
    if (!wanted)
        return nullptr;
    const auto found = tree.objects.find(wanted->typelessKey);
    // The key has no types, so .OU=App1.O=Acme finds the entry of .CN=App1.O=Acme and is turned
    // away here.
    if (found == tree.objects.end() || !SameObject(found->second.name, *wanted))
        return nullptr;
    return &found->second;
}

NWStatus ListObjects(const Tree& tree, const char* container, bool subtree, std::vector<std::string>& names)
{
    names.clear();
    const std::optional<ObjectName> parent = ParseObjectName(container);
    if (!parent)
        return kClientNoSuchEntry;
    bool holdsAny = false;
    std::vector<const TreeObject*> listed;
    for (const auto& [key, object] : tree.objects) {
        const std::size_t below = PartsBelow(object.name, *parent);
        // Deeper objects count even when they are not listed: if Acme holds only App1.Apps.Acme,
        // listing it without the subtree succeeds with no names, whereas an unknown container
        // gives kClientNoSuchEntry.
        holdsAny = holdsAny || below > 0;
        if (below > 0 && (below == 1 || subtree))
            listed.push_back(&object);
    }
    // The map has no useful order; `place` restores that of the tree file.
    std::ranges::sort(listed, {}, &TreeObject::place);
    for (const TreeObject* object : listed) {
        // A name that holds a control character is listed as an object
        // without a name (empty), as is one that cannot be written typed:
        // no line shows it as it stands, and one with a zero byte names no
        // object that a read, given a zero-terminated name, could find.
        std::optional<std::string> name;
        if (!HoldsControlCharacter(object->writtenName))
            name = ListedName(object->writtenName);
        names.push_back(name.value_or(std::string()));
    }
    return holdsAny ? kClientSuccess : kClientNoSuchEntry;
}

NWStatus TreeListing::Start(const Tree& tree, const char* container, bool subtree)
{
    next_ = 0;
    // The names are cleared even when this fails, so a Next after a failed Start reports the end.
    return ListObjects(tree, container, subtree, names_);
}

NWStatus TreeListing::Next(std::string& name, bool& ended)
{
    ended = next_ >= names_.size();
    // Each name is moved out, so a listing cannot be rewound, only started again. At the end
    // `next_` stays put, and further calls keep reporting the end.
    name = ended ? std::string() : std::move(names_[next_++]);
    return kClientSuccess;
}

std::unique_ptr<ObjectSource> MakeTreeSource(Tree tree)
{
    return std::make_unique<TreeSource>(std::move(tree));
}
