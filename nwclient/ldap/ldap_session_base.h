// What the module asks of a session over either LDAP library.
#pragma once

#include <cstddef>
#include <span>

#include "directory/client/client_operations.h"
#include "nwclient/ldap/ldap_module.h"
#include "nwclient/ldap/ldap_settings.h"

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

    // Lists the container's Application objects (those at any depth below
    // it for a subtree), each one's complete NDS name to the entry sink and
    // its values of the attributes to `sink`; 0 or the status, after one line
    // on standard error. The values stay in the session's keeping.
    virtual NWStatus List(const char* containerName, bool subtree, std::span<const std::size_t> attributes,
                          LdapEntrySink entrySink, LdapValueSink sink, void* listing) = 0;

protected:
    LdapSettings settings_;
};
