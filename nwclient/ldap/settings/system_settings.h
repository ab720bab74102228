// What the LDAP settings take from the system they run on: its LDAP
// library's own configuration, where the server comes from when the URL names
// none, and how a password file is kept from other users.
#pragma once

#include <string>

#include "nwclient/ldap/settings/ldap_settings.h"
#include "nwclient/ldap/settings/secret.h"

// Windows, whose LDAP client may not let the client check a certificate,
// takes NWHOST_TLS=unverified, and NWHOST_CREDENTIAL for a password kept in
// the user's credential store. Where a password is asked for, as a message
// names it.
#ifdef _WIN32
inline constexpr bool kTakesUnverifiedTls = true;
inline constexpr bool kHasCredentialStore = true;
inline constexpr const char* kPasswordTerminal = "a console";
#else
inline constexpr bool kTakesUnverifiedTls = false;
inline constexpr bool kHasCredentialStore = false;
inline constexpr const char* kPasswordTerminal = "a terminal";
#endif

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

// The password of the credential store's generic credential `target`, read
// into `password`; false after `problem` says why there is none. Only where
// kHasCredentialStore.
bool ReadStoredPassword(const char* target, Secret& password, std::string& problem);

// How asking for the password ended.
enum class AskedPassword {
    Read,        // `password` holds it
    NoTerminal,  // this run has no terminal (`problem` says why, in a few words)
    Refused,     // the answer is no password, or could not be read (`problem` says so, in one line)
};

// The password of `user` asked for at this run's terminal (Linux: /dev/tty;
// Windows: the console), never at standard input or output: "Password for
// USER: " with echo off, one line read into `password` with the checks of
// password_line.h. Echo comes back however the read ends; a signal that
// comes during it ends the program as it would have, once echo is back.
AskedPassword AskForPassword(const char* user, Secret& password, std::string& problem);
