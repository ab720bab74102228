// The objects that an LDAP session has read, kept for the rest of the run
// (the notes stream is opened on the object that the read brought).
#pragma once

#include <memory>

#include "nwclient/ldap/ldap_module.h"
#include "nwclient/object_source.h"

// The source of the module's session for the URL; nullptr after the
// session's one line on standard error when it cannot be opened.
std::unique_ptr<ObjectSource> MakeLdapSource(const LdapModule& module, const char* url);
