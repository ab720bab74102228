// The LDAP source on Linux: the LDAP module, loaded when a tree is an LDAP
// server.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "nwclient/ldap/ldap_module.h"
#include "nwclient/ldap/ldap_object_source.h"
#include "nwclient/object_source.h"

namespace {

// The folder of the program's own file, which /proc/self/exe names; nullopt
// after `problem` says why when it cannot be read (no /proc in a container or
// a chroot). The working folder never stands in for it.
std::optional<std::string> ProgramFolder(std::string& problem)
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        problem = std::string("the program's own file is not known (/proc/self/exe: ") + strerror(errno) + ")";
        return std::nullopt;
    }
    const std::string program(path, static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/'));
}

// The module beside the program (as built), or in lib/kavorine beside the
// program's bin folder (as installed). Never unloaded.
const LdapModule* LoadModule(std::string& problem)
{
    const std::optional<std::string> folder = ProgramFolder(problem);
    if (!folder)
        return nullptr;
    for (const std::string& path : {*folder + "/" + kLdapModuleFile, *folder + "/../lib/kavorine/" + kLdapModuleFile}) {
        if (access(path.c_str(), F_OK) != 0)
            continue;
        void* library = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        const void* module = library != nullptr ? dlsym(library, kLdapModuleSymbol) : nullptr;
        if (module == nullptr) {
            const char* why = dlerror();
            problem = why != nullptr ? why : path + ": no module record";
            return nullptr;
        }
        return static_cast<const LdapModule*>(module);
    }
    problem = std::string("no ") + kLdapModuleFile + " in " + *folder + " or " + *folder + "/../lib/kavorine";
    return nullptr;
}

}  // namespace

std::unique_ptr<ObjectSource> OpenLdapSource(const char* url)
{
    std::string problem;
    const LdapModule* module = LoadModule(problem);
    if (module == nullptr) {
        std::fprintf(stderr, "NetWare host client: tree %s: cannot load the LDAP module: %s\n", url, problem.c_str());
        return nullptr;
    }
    return MakeLdapSource(*module, url);
}
