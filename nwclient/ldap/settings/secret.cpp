/*
 * Maps a secret's pages once, reuses them while they suffice, and zeroes the room before release.
 */
#include "nwclient/ldap/settings/secret.h"

bool Secret::Reserve(std::size_t capacity, std::string& problem)
{
    if (pages_ != nullptr) {
        if (capacity > capacity_)
            problem = "no memory to hold the password";
        return capacity <= capacity_;
    }
    pages_ = MapSecretPages(capacity, mapped_, problem);
    if (pages_ == nullptr)
        return false;
    capacity_ = capacity;
    return true;
}

void Secret::Wipe()
{
    // Wipes by capacity_, not size_: a refused line is in the room before any Resize.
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
