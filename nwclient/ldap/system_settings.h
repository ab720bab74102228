// What the LDAP settings take from the system they run on: its LDAP
// library's own configuration, where the server comes from when the URL names
// none, and how a password file is kept from other users.
#pragma once

#include <string>

#include "nwclient/ldap/ldap_settings.h"

// Readies the LDAP library before any other use; false after `problem`
// says, in one line, why it cannot be used.
bool PrepareLdapLibrary(std::string& problem);

// Settles the server and its protection where the URL leaves them to the
// system (no server named, a local socket); false after `problem` says, in
// one line, what this system refuses.
bool ChooseServers(LdapSettings& settings, std::string& problem);

// The password file opened for reading, after the checks of its kind,
// owner and protection that this system allows; -1 after `problem` (which
// begins with `where`) says why it is refused.
int OpenPrivateFile(const char* path, const std::string& where, std::string& problem);
