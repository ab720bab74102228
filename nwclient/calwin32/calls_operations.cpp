// CALWIN32: client initialisation, which also opens the tree: a JSON tree
// file, an LDAP server or the sample tree.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "nwclient/nwclient.h"
#include "nwclient/state/client_state.h"
#include "nwclient/client_status.h"
#include "nwclient/ldap/ldap_module.h"
#include "nwclient/object_source.h"
#include "nwclient/tree/sample_tree.h"
#include "nwclient/tree/tree_file.h"

namespace {

// A JSON tree: the file named by the setting, or the sample tree. Returns
// false after one line on standard error.
bool LoadTree(const char* path, Tree& tree)
{
    std::string problem;
    if (path == nullptr) {
        const std::string_view sample(reinterpret_cast<const char*>(kSampleTreeText), kSampleTreeSize);
        if (ParseTree(sample, tree, problem))
            return true;
        std::fprintf(stderr, "NetWare host client: sample tree: %s\n", problem.c_str());
        return false;
    }
    if (ReadTreeFile(path, tree, problem))
        return true;
    std::fprintf(stderr, "NetWare host client: tree file %s: %s\n", path, problem.c_str());
    return false;
}

}  // namespace

extern "C" NWStatus NWAPI NWCallsInit(void* reserved1, void* reserved2)
{
    return Guarded([&]() -> NWStatus {
        if (CurrentState().source == nullptr) {
            const char* setting = std::getenv(kTreeFileSetting);
            if (setting != nullptr && IsLdapUrl(setting)) {
                std::unique_ptr<ObjectSource> server = OpenLdapSource(setting);
                if (server == nullptr)
                    return kClientTreeUnavailable;
                ResetClientState(std::move(server), {});
            } else {
                Tree tree;
                if (!LoadTree(setting, tree))
                    return kClientTreeUnavailable;
                ResetClientState(std::move(tree));
            }
        }
        if (const NWStatus scripted = ScriptedStatus("NWCallsInit"))
            return scripted;
        if (reserved1 != nullptr || reserved2 != nullptr)
            return kClientInvalidRequest;
        CurrentState().clientStarted = true;
        return kClientSuccess;
    });
}
