#include "nwclient/ldap/ldap_object_source.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "nwclient/client_status.h"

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

}  // namespace

std::unique_ptr<ObjectSource> MakeLdapSource(const LdapModule& module, const char* url)
{
    void* session = module.open(url);
    if (session == nullptr)
        return nullptr;
    return std::make_unique<LdapSource>(module, session);
}
