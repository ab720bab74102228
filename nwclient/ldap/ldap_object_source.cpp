#include "nwclient/ldap/ldap_object_source.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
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

// The objects of one listing, in the server's order.
struct Listing {
    std::vector<std::size_t> attributes;  // those asked for
    std::vector<std::unique_ptr<ReadObject>> objects;
    std::size_t unnamed = 0;  // entries that have no NDS name
    bool outOfMemory = false;
};

void* TakeEntry(void* target, const char* name, std::size_t size)
{
    auto& listing = *static_cast<Listing*>(target);
    if (name == nullptr)
        ++listing.unnamed;
    if (listing.outOfMemory || name == nullptr)
        return nullptr;
    try {
        auto read = std::make_unique<ReadObject>();
        read->name.assign(name, size);
        read->attributes = listing.attributes;
        listing.objects.push_back(std::move(read));
        return listing.objects.back().get();
    } catch (const std::bad_alloc&) {
        listing.outOfMemory = true;
        return nullptr;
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

    NWStatus List(const char* container, bool subtree, std::span<const std::size_t> attributes,
                  std::vector<std::string>& names) override
    {
        try {
            return ListObjects(container, subtree, attributes, names);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "NetWare host client: not enough memory for the listing of %s\n", container);
            return kClientNotEnoughMemory;
        }
    }

private:
    NWStatus Read(const char* name, std::span<const std::size_t> attributes, const TreeObject*& object)
    {
        const std::vector<std::size_t> wanted = Sorted(attributes);
        for (auto [read, end] = listed_.equal_range(name); read != end; ++read) {
            if (std::ranges::includes(read->second->attributes, wanted)) {
                object = &read->second->object;
                return kClientSuccess;
            }
        }
        if (lastRead_ && lastRead_->name == name && std::ranges::includes(lastRead_->attributes, wanted)) {
            object = &lastRead_->object;
            return kClientSuccess;
        }
        // The last object read is done with: its values go, here and in the
        // module, which releases its answer at the next read.
        lastRead_.reset();
        auto read = std::make_unique<ReadObject>();
        read->name = name;
        read->attributes = wanted;
        const NWStatus status =
            module_.read(session_, name, read->attributes.data(), read->attributes.size(), TakeValue, read.get());
        if (status != kClientSuccess)
            return status;
        if (read->outOfMemory)
            throw std::bad_alloc();  // said by Find
        object = &read->object;
        lastRead_ = std::move(read);
        return kClientSuccess;
    }

    // The listed objects are kept, each with the attributes asked for.
    NWStatus ListObjects(const char* container, bool subtree, std::span<const std::size_t> attributes,
                         std::vector<std::string>& names)
    {
        names.clear();
        Listing listing;
        listing.attributes = Sorted(attributes);
        const NWStatus status = module_.list(session_, container, subtree ? 1 : 0, listing.attributes.data(),
                                             listing.attributes.size(), TakeEntry, TakeValue, &listing);
        if (status != kClientSuccess)
            return status;
        if (listing.outOfMemory || std::ranges::any_of(listing.objects, [](const auto& read) { return read->outOfMemory; }))
            throw std::bad_alloc();  // said by List
        for (std::unique_ptr<ReadObject>& read : listing.objects) {
            names.push_back(read->name);
            std::string name = read->name;
            listed_.emplace(std::move(name), std::move(read));
        }
        names.resize(names.size() + listing.unnamed);  // an empty name for each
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
    // The listed objects, by name as given, for the reads that follow the
    // listing; and the object of the last read, until the next one.
    std::multimap<std::string, std::unique_ptr<ReadObject>, std::less<>> listed_;
    std::unique_ptr<ReadObject> lastRead_;
};

}  // namespace

std::unique_ptr<ObjectSource> MakeLdapSource(const LdapModule& module, const char* url)
{
    void* session = module.open(url);
    if (session == nullptr)
        return nullptr;
    return std::make_unique<LdapSource>(module, session);
}
