// The objects that an LDAP session has read or listed: the last read's
// object until the next read, the listing's last object until the next one
// (a read of a listed object with the attributes of its listing is served
// from what the listing brought; the notes stream is opened on the object
// that the read or the listing brought).
#pragma once

#include <memory>

#include "nwclient/ldap/ldap_module.h"
#include "nwclient/object_source.h"

// The source of the module's session for the URL; nullptr after the
// session's one line on standard error when it cannot be opened.
std::unique_ptr<ObjectSource> MakeLdapSource(const LdapModule& module, const char* url);
