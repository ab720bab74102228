// The LDAP source: the LDAP module, loaded when a tree is an LDAP server, and
// the objects it has read, kept for the rest of the run (the notes stream is
// opened on the object that the read brought).
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "nwclient/client_status.h"
#include "nwclient/ldap/ldap_module.h"
#include "nwclient/object_source.h"

namespace {

struct ReadObject {
    std::string name;
    std::vector<std::size_t> attributes;  // those asked for
    TreeObject object;
    bool outOfMemory = false;
};

// A value as the attribute's syntax gives it; an integer that is not a
// decimal number of 32 bits is kept as one that cannot be given. A stream's
// content stays where the module keeps it.
StoredValue ValueOfSyntax(Syntax syntax, const char* bytes, std::size_t size)
{
    StoredValue value;
    switch (syntax) {
    case Syntax::Integer: {
        const auto [end, error] = std::from_chars(bytes, bytes + size, value.number);
        value.wellFormed = size > 0 && error == std::errc{} && end == bytes + size;
        break;
    }
    case Syntax::Stream:
        value.heldContent = std::string_view(size > 0 ? bytes : "", size);
        break;
    case Syntax::CaseIgnoreString:
    case Syntax::OctetString:
        value.bytes.assign(bytes, size);
        break;
    }
    return value;
}

void TakeValue(void* target, std::size_t attribute, const char* bytes, std::size_t size)
{
    auto& read = *static_cast<ReadObject*>(target);
    if (attribute >= kSchemaAttributeCount || read.outOfMemory)
        return;
    try {
        read.object.attributes[attribute].push_back(ValueOfSyntax(kSchema[attribute].syntax, bytes, size));
    } catch (const std::bad_alloc&) {
        read.outOfMemory = true;
    }
}

class LdapSource : public ObjectSource {
public:
    LdapSource(const LdapModule& module, void* session) : module_(module), session_(session) {}
    ~LdapSource() override { module_.close(session_); }

    NWStatus Find(const char* name, std::span<const std::size_t> attributes, const TreeObject*& object) override
    {
        try {
            return Read(name, attributes, object);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "NetWare host client: not enough memory for the values of %s\n", name);
            return kClientNotEnoughMemory;
        }
    }

private:
    NWStatus Read(const char* name, std::span<const std::size_t> attributes, const TreeObject*& object)
    {
        for (const auto& read : reads_) {
            if (read->name == name && std::ranges::includes(read->attributes, Sorted(attributes))) {
                object = &read->object;
                return kClientSuccess;
            }
        }
        auto read = std::make_unique<ReadObject>();
        read->name = name;
        read->attributes = Sorted(attributes);
        const NWStatus status =
            module_.read(session_, name, read->attributes.data(), read->attributes.size(), TakeValue, read.get());
        if (status != kClientSuccess)
            return status;
        if (read->outOfMemory) {
            std::fprintf(stderr, "NetWare host client: not enough memory for the values of %s\n", name);
            return kClientNotEnoughMemory;
        }
        object = &read->object;
        reads_.push_back(std::move(read));
        return kClientSuccess;
    }

    static std::vector<std::size_t> Sorted(std::span<const std::size_t> attributes)
    {
        std::vector<std::size_t> sorted(attributes.begin(), attributes.end());
        std::ranges::sort(sorted);
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        return sorted;
    }

    const LdapModule& module_;
    void* session_;
    std::vector<std::unique_ptr<ReadObject>> reads_;
};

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
    void* session = module->open(url);
    if (session == nullptr)
        return nullptr;
    return std::make_unique<LdapSource>(*module, session);
}
