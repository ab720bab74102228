#include "nwclient/ldap/ldap_object_source.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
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
// decimal number of 32 bits is kept as one that cannot be given. Bytes stay
// where the module keeps them, with the object.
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
    case Syntax::CaseIgnoreString:
    case Syntax::OctetString:
        value.held = std::string_view(size > 0 ? bytes : "", size);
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

// The entry of a listing that the module gives next, into the one object
// that the listing keeps.
struct ListedEntry {
    ReadObject* object = nullptr;
    bool named = false;  // false for an entry without a name
    bool outOfMemory = false;
};

void* TakeEntry(void* target, const char* name, std::size_t size)
{
    auto& entry = *static_cast<ListedEntry*>(target);
    if (name == nullptr)
        return nullptr;
    try {
        entry.object->name.assign(name, size);
        entry.named = true;
        return entry.object;
    } catch (const std::bad_alloc&) {
        entry.outOfMemory = true;
        return nullptr;
    }
}

// The object emptied of its values, its room for them kept for the next.
void ForgetValues(ReadObject& read)
{
    for (std::vector<StoredValue>& values : read.object.attributes)
        values.clear();
    read.outOfMemory = false;
}

// True when the sorted attributes hold each of those asked for.
bool HoldsAll(const std::vector<std::size_t>& held, std::span<const std::size_t> asked)
{
    return std::ranges::all_of(asked, [&held](std::size_t attribute) {
        return std::ranges::binary_search(held, attribute);
    });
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

    NWStatus StartListing(const char* container, bool subtree, std::span<const std::size_t> attributes) override
    {
        try {
            listedHeld_ = false;
            ForgetValues(listed_);
            listed_.attributes = Sorted(attributes);
            listingContainer_ = container;
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "NetWare host client: not enough memory for the listing of %s\n", container);
            return kClientNotEnoughMemory;
        }
        return module_.list(session_, container, subtree ? 1 : 0, listed_.attributes.data(),
                            listed_.attributes.size());
    }

    NWStatus NextListed(std::string& name, bool& ended) override
    {
        try {
            return NextObject(name, ended);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "NetWare host client: not enough memory for the listing of %s\n",
                         listingContainer_.c_str());
            return kClientNotEnoughMemory;
        }
    }

private:
    NWStatus Read(const char* name, std::span<const std::size_t> attributes, const TreeObject*& object)
    {
        if (listedHeld_ && listed_.name == name && HoldsAll(listed_.attributes, attributes)) {
            object = &listed_.object;
            return kClientSuccess;
        }
        if (lastRead_ && lastRead_->name == name && HoldsAll(lastRead_->attributes, attributes)) {
            object = &lastRead_->object;
            return kClientSuccess;
        }
        // The last object read is done with: its values go, here and in the
        // module, which releases its answer at the next read.
        lastRead_.reset();
        auto read = std::make_unique<ReadObject>();
        read->name = name;
        read->attributes = Sorted(attributes);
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

    // The listed object before is done with: its values go, here and in
    // the module, which releases the entry at the next one. The one object
    // of the listing is filled again, in the room that the one before had.
    NWStatus NextObject(std::string& name, bool& ended)
    {
        listedHeld_ = false;
        ForgetValues(listed_);
        name.clear();
        ListedEntry entry{&listed_, false, false};
        int last = 0;
        if (const NWStatus status = module_.listNext(session_, TakeEntry, TakeValue, &entry, &last))
            return status;
        ended = last != 0;
        if (entry.outOfMemory || listed_.outOfMemory)
            throw std::bad_alloc();  // said by NextListed
        if (entry.named) {
            name = listed_.name;
            listedHeld_ = true;
        }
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
    // The listing's container's name; the object that it gave last (with
    // the attributes that it asks for), for the read that follows, until the
    // next one; the object of the last read, until the next one.
    std::string listingContainer_;
    ReadObject listed_;
    bool listedHeld_ = false;  // listed_ holds an object that the listing gave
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
