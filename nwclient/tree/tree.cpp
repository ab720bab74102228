#include "nwclient/tree/tree.h"

#include "nwclient/client_status.h"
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

std::unique_ptr<ObjectSource> MakeTreeSource(Tree tree)
{
    return std::make_unique<TreeSource>(std::move(tree));
}
