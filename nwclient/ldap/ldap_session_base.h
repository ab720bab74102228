// What the module asks of a session over either LDAP library.
#pragma once

#include <cstddef>
#include <span>

#include "directory/client/client_operations.h"
#include "nwclient/ldap/ldap_module.h"
#include "nwclient/ldap/settings/ldap_settings.h"

class LdapSessionBase {
public:
    LdapSessionBase() = default;
    LdapSessionBase(const LdapSessionBase&) = delete;
    LdapSessionBase& operator=(const LdapSessionBase&) = delete;
    virtual ~LdapSessionBase() = default;

    // Filled before the first read.
    LdapSettings& Settings() { return settings_; }

    // Reads the object's values of the attributes; 0 or the status, after one
    // line on standard error. The values stay in the session's keeping.
    virtual NWStatus Read(const char* objectName, std::span<const std::size_t> attributes, LdapValueSink sink,
                          void* object) = 0;

    // Starts the listing of the container's Application objects (those at
    // any depth below it for a subtree), in pages of kListingPageSize where
    // the server pages; a listing before it ends. 0 or the status, after
    // one line on standard error.
    virtual NWStatus StartListing(const char* containerName, bool subtree, std::span<const std::size_t> attributes) = 0;

    // The listing's next entry, in the server's order: its complete NDS name
    // to the entry sink (nullptr for an entry that has no NDS name), then
    // its values of the attributes to `sink`, for the object that the entry
    // sink gave back; `ended` true, and nothing given, after the last. The
    // values of the entry given before are released first. 0 or the status,
    // after one line on standard error, which ends the listing.
    virtual NWStatus ListNext(LdapEntrySink entrySink, LdapValueSink sink, void* listing, bool& ended) = 0;

protected:
    LdapSettings settings_;
};
