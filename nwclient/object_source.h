// Where nwclient's objects come from: the JSON tree (a tree file or the
// sample tree) or an LDAP server. The client's operations ask a source for an
// object and serve what it gives; nothing else of a source reaches them.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "directory/client/client_operations.h"
#include "nwclient/tree/tree.h"

class ObjectSource {
public:
    virtual ~ObjectSource() = default;

    // The named object with its values of the listed attributes (indices into
    // kSchema), or the status that says why there is none (-601 when there is
    // no such object). The object stays as it is while the source lives.
    virtual NWStatus Find(const char* name, std::span<const std::size_t> attributes, const TreeObject*& object) = 0;

    // Starts the listing of the Application objects directly in the named
    // container, or at any depth below it for a subtree (the container's own
    // object never among them); a listing before it ends. 0 or the status
    // that says why there is none (-601 when there is no such container),
    // here or at the first NextListed.
    virtual NWStatus StartListing(const char* container, bool subtree, std::span<const std::size_t> attributes) = 0;

    // The listing's next object, in the source's order: its complete name (a
    // leading dot, every part typed in upper case: ".CN=WordPro.OU=Apps.O=Acme"),
    // or an empty name for an object that has no name the source can give;
    // `ended` true, and no name, after the last (at once for an empty
    // container). The object is kept with its values of the listing's
    // attributes until the next call, so that a Find of its name with those
    // attributes needs nothing more from where the objects come from (no
    // further search of an LDAP server). 0, or the status that ends the
    // listing.
    virtual NWStatus NextListed(std::string& name, bool& ended) = 0;
};

// The objects of a JSON tree.
std::unique_ptr<ObjectSource> MakeTreeSource(Tree tree);

// The objects of the LDAP server that the URL names, through the LDAP module;
// nullptr after one line on standard error when the URL or a setting is not
// sound, or the module cannot be loaded. Connects to nothing yet.
std::unique_ptr<ObjectSource> OpenLdapSource(const char* url);
