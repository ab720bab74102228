// What the LDAP module gives nwclient. The module carries everything
// that needs the LDAP library, so that the library is loaded only for a tree
// that is an LDAP server; the two meet through this plain C record alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nwclient/schema.h"

extern "C" {

// Takes one value of the attribute with this index into kSchema, its bytes as
// the server holds them. The bytes stay where they are until the session is
// closed.
using LdapValueSink = void (*)(void* object, std::size_t attribute, const char* bytes, std::size_t size);

// Takes the complete NDS name of one entry that a listing gave, or nullptr for
// an entry that has no NDS name; gives the object that takes the entry's
// values through the value sink, or nullptr when it takes none (no memory, or
// no name).
using LdapEntrySink = void* (*)(void* listing, const char* name, std::size_t size);

struct LdapModule {
    // Checks the URL and nwclient's settings; connects to nothing.
    // Nullptr after one line on standard error.
    void* (*open)(const char* url);

    // Reads the object's values of the listed attributes (indices into
    // kSchema) and gives each one to the sink, in the server's order.
    // Returns 0 or an nwclient status, after one line on standard error.
    std::int32_t (*read)(void* session, const char* objectName, const std::size_t* attributes, std::size_t count,
                         LdapValueSink sink, void* object);

    // Starts the listing of the Application objects directly in the
    // container (one-level searches), or at any depth below it when
    // `subtree` is not 0 (subtree searches, the container's own entry not
    // listed), in pages of kListingPageSize where the server pages; a
    // listing before it ends. Returns 0 or an nwclient status, after one
    // line on standard error.
    std::int32_t (*list)(void* session, const char* containerName, int subtree, const std::size_t* attributes,
                         std::size_t count);

    // The listing's next entry, in the server's order: its complete NDS name
    // to the entry sink (nullptr for an entry that has no NDS name), then its
    // values of the listed attributes to the value sink, for the object that
    // the entry sink gave back. Sets `ended` to 1, and gives nothing, after
    // the last entry (at once for an empty container). The values of the
    // entry given before are released first. Returns 0 or an nwclient
    // status, after one line on standard error (-601 when there is no such
    // container), which ends the listing.
    std::int32_t (*listNext)(void* session, LdapEntrySink entrySink, LdapValueSink sink, void* listing, int* ended);

    void (*close)(void* session);
};

// The module's one exported symbol.
extern const LdapModule kavorine_ldap_module;

}  // extern "C"

// The module's file, which the program looks for beside itself, then in
// ../lib/kavorine.
inline constexpr const char* kLdapModuleFile = "kavorine-ldap.so";
inline constexpr const char* kLdapModuleSymbol = "kavorine_ldap_module";

// True for a tree setting that names an LDAP server: ldap://, ldaps:// or
// ldapi://, the scheme in any letter case.
inline bool IsLdapUrl(std::string_view tree)
{
    const std::size_t end = tree.find("://");
    if (end == std::string_view::npos)
        return false;
    const std::string_view scheme = tree.substr(0, end);
    return EqualIgnoringCase(scheme, "ldap") || EqualIgnoringCase(scheme, "ldaps") || EqualIgnoringCase(scheme, "ldapi");
}
