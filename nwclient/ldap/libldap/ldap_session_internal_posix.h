// What the files of the session over libldap share: the filter of a search
// for any entry, the attributes asked for, and what a read and a listing both
// take from an answer.
#pragma once

#include <ldap.h>

#include <string>
#include <vector>

constexpr const char* kAnyEntry = "(objectClass=*)";

struct ReaderFree {
    void operator()(BerElement* reader) const { ber_free(reader, 0); }
};

// The attributes' LDAP names as libldap takes them, ending in a null. No
// attribute at all is asked for with "1.1" (`none`); an empty list would ask
// for all.
std::vector<char*> RequestedNames(std::vector<std::string>& names, std::string& none);

// The URLs that the answer refers the search to: its continuation
// references' and its result's.
std::string ReferredUrls(LDAP* ldap, LDAPMessage* answer);
