/*
 * Looks an object up by its typeless key, then accepts it only if SameObject agrees on the full
 * names.
 */
#include "directory/client/host/tree.h"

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
