#include "nwclient/tree/tree.h"

#include "nwclient/client_status.h"
#include "nwclient/control_characters.h"
#include "nwclient/object_source.h"

namespace {

class TreeSource : public ObjectSource {
public:
    explicit TreeSource(Tree tree) : tree_(std::move(tree)) {}

    NWStatus Find(const char* name, std::span<const std::size_t>, const TreeObject*& object) override
    {
        object = FindObject(tree_, name);
        return object != nullptr ? kClientSuccess : kClientNoSuchEntry;
    }

    NWStatus List(const char* container, bool subtree, std::span<const std::size_t>,
                  std::vector<std::string>& names) override
    {
        return ListObjects(tree_, container, subtree, names);
    }

private:
    Tree tree_;
};

}  // namespace

const TreeObject* FindObject(const Tree& tree, const char* name)
{
    const std::optional<ObjectName> wanted = ParseObjectName(name);
    if (!wanted)
        return nullptr;
    const auto found = tree.objects.find(wanted->typelessKey);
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
    for (const auto& [key, object] : tree.objects) {
        const std::size_t below = PartsBelow(object.name, *parent);
        holdsAny = holdsAny || below > 0;
        if (below == 0 || (below > 1 && !subtree))
            continue;
        // A name that holds a control character is listed as an object
        // without a name (empty), as is one that cannot be written typed:
        // no line shows it as it stands, and one with a zero byte names no
        // object that a read, given a zero-terminated name, could find.
        std::optional<std::string> listed;
        if (!HoldsControlCharacter(object.writtenName))
            listed = ListedName(object.writtenName);
        names.push_back(listed.value_or(std::string()));
    }
    return holdsAny ? kClientSuccess : kClientNoSuchEntry;
}

std::unique_ptr<ObjectSource> MakeTreeSource(Tree tree)
{
    return std::make_unique<TreeSource>(std::move(tree));
}
