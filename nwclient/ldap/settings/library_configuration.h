// The LDAP library's own configuration, as nwclient lets it apply:
// the system's (/etc/ldap/ldap.conf, or the file that LDAPCONF names), the
// user's ldaprc and .ldaprc in the home folder and the file that LDAPRC names
// there, and the LDAP* settings of the environment. Never a file of the
// working folder, where whoever may write the folder could have put one.
#pragma once

#include <string>

// Has libldap read its configuration, in a thread whose working folder is
// the home folder or the root folder (libldap reads ldaprc and the file that
// LDAPRC names from the working folder as well); false after `problem` says,
// in one line, why it could not, or that a file it would read is not a
// regular file (a FIFO, a folder, a device but the null device), which is
// refused before the library opens it. Comes before any other use of the library, which reads
// its configuration once, at its first use.
bool ReadLibraryConfiguration(std::string& problem);
