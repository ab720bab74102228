/*
 * Holds a secret in one mapping, made by the first Reserve, never grown, and wiped before it is
 * unmapped.
 */
#include "nwclient/ldap/settings/secret.h"

bool Secret::Reserve(std::size_t capacity)
{
    if (pages_ != nullptr)
        return capacity <= capacity_;
    pages_ = MapSecretPages(capacity, mapped_);
    if (pages_ == nullptr)
        return false;
    capacity_ = capacity;
    return true;
}

void Secret::Wipe()
{
    // The whole capacity, not just size_ bytes, as ReadPasswordFile also fills the room behind the
    // password.
    if (pages_ != nullptr)
        WipeBytes(pages_, capacity_);
    size_ = 0;
}

Secret::~Secret()
{
    if (pages_ == nullptr)
        return;
    Wipe();
    UnmapSecretPages(pages_, mapped_);
}
