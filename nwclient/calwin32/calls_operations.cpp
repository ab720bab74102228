// CALWIN32: client initialisation, which also opens the tree that the setting
// names: a JSON tree file, an LDAP server or the sample tree.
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

bool IsAsciiLetter(char character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

// True for a setting that begins as a URL does: a scheme (a letter, then
// letters, digits, "+", "-" or ".") and "://".
bool HasUrlScheme(std::string_view setting)
{
    const std::size_t end = setting.find("://");
    if (end == std::string_view::npos || end == 0 || !IsAsciiLetter(setting.front()))
        return false;
    for (const char character : setting.substr(0, end)) {
        const bool digit = character >= '0' && character <= '9';
        if (!IsAsciiLetter(character) && !digit && character != '+' && character != '-' && character != '.')
            return false;
    }
    return true;
}

// Opens the tree that the setting names (nullptr: not set). Returns false
// after one line on standard error.
bool OpenTree(const char* setting)
{
    if (setting == nullptr) {
        ResetClientState(MakeSampleTreeSource(), {});
        return true;
    }
    if (*setting == '\0') {
        std::fprintf(stderr,
                     "NetWare host client: %s is set but empty: unset it for the sample tree, or name a tree file or "
                     "an LDAP URL\n",
                     kTreeFileSetting);
        return false;
    }
    if (IsLdapUrl(setting)) {
        std::unique_ptr<ObjectSource> server = OpenLdapSource(setting);
        if (server == nullptr)
            return false;
        ResetClientState(std::move(server), {});
        return true;
    }
    if (HasUrlScheme(setting)) {
        std::fprintf(stderr, "NetWare host client: tree %s: the URL schemes taken are ldap, ldaps and ldapi\n",
                     setting);
        return false;
    }
    Tree tree;
    std::string problem;
    if (!ReadTreeFile(setting, tree, problem)) {
        std::fprintf(stderr, "NetWare host client: tree file %s: %s\n", setting, problem.c_str());
        return false;
    }
    ResetClientState(std::move(tree));
    return true;
}

}  // namespace

extern "C" NWStatus NWAPI NWCallsInit(void* reserved1, void* reserved2)
{
    return Guarded([&]() -> NWStatus {
        if (CurrentState().source == nullptr && !OpenTree(std::getenv(kTreeFileSetting)))
            return kClientTreeUnavailable;
        if (const NWStatus scripted = ScriptedStatus("NWCallsInit"))
            return scripted;
        if (reserved1 != nullptr || reserved2 != nullptr)
            return kClientInvalidRequest;
        CurrentState().clientStarted = true;
        return kClientSuccess;
    });
}
