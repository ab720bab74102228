// One LDAP server as nwclient reads it on Windows, over WLDAP32: connected
// on the first read, protected as the settings say (the server's certificate
// checked by the client itself), bound as the user or anonymous, each object
// read with one base-scope search and each container listed with one-level
// searches (subtree searches for a subtree), a page of kListingPageSize
// entries each where the server pages and the WLDAP32 can, each entry taken
// as it comes. Every call that can wait runs within its bound.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "directory/client/client_operations.h"
#include "nwclient/ldap/ldap_module.h"
#include "nwclient/ldap/ldap_session_base.h"
#include "nwclient/ldap/settings/ldap_settings.h"
#include "nwclient/ldap/read_report.h"
#include "nwclient/ldap/wldap32/bounded_call_win32.h"
#include "nwclient/ldap/wldap32/system_libraries_win32.h"

struct WldapConnection;

class LdapSession : public LdapSessionBase {
public:
    ~LdapSession() override;

    NWStatus Read(const char* objectName, std::span<const std::size_t> attributes, LdapValueSink sink,
                  void* object) override;
    NWStatus StartListing(const char* containerName, bool subtree, std::span<const std::size_t> attributes) override;
    NWStatus ListNext(LdapEntrySink entrySink, LdapValueSink sink, void* listing, bool& ended) override;

private:
    // Answers and values whose values were handed out, uncopied.
    struct Held {
        std::vector<LDAPMessage*> answers;
        std::vector<berval**> values;
    };

    // One listing from its start to its end: its searches, one a page, on
    // the connection that it started on, and the entry that it gave last,
    // held until the next.
    struct Listing : ListingRequest {
        std::shared_ptr<WldapConnection> connection;
        bool paged = false;      // each search carries the paged results control
        std::string cookie;      // the server's, for the next page
        bool searching = false;  // a search is sent whose result has not come
        ULONG message = 0;       // that search's
        bool checking = false;   // the base search of the container is sent, its answer not taken
        ULONG baseMessage = 0;   // that search's
        bool lastPage = false;   // the last search's result has come
        bool answered = false;   // something has come for the listing
        bool mayAgain = false;   // the connection may be made again, once, until then
        Held entry;
    };

    NWStatus Connect();
    // The LDAP names of the server that the connection just reached, kept
    // with it: for eDirectory (IsEDirectory, by what its root DSE
    // announces), read from the subschema entry that its root DSE names
    // (TakeSchemaNames); the rule's for another server, or where the root
    // DSE names none, or either search is refused or answered with no entry. 0 or the status after the line:
    // a schema at odds with itself over nwclient's names, an answer that
    // does not come in time, a certificate that the check refused.
    NWStatus ReadNames(const std::shared_ptr<WldapConnection>& connection);
    // One base search of those two, for these attributes (`shown` names the
    // entry in a line), on the bounded thread: its answer, if any, in
    // `answer`, which the caller frees, and WLDAP32's result in `result`. 0,
    // or the status after the line where the answer did not come in time.
    NWStatus SchemaSearch(const std::shared_ptr<WldapConnection>& connection, const std::string& dn,
                          const std::string& shown, const wchar_t* filter, std::vector<std::wstring> names,
                          LDAPMessage*& answer, ULONG& result);
    // The end of a search of `dn` whose bounded wait did not end (no answer
    // in time, or no thread): the line, and -625. The thread keeps the
    // connection that it used, which the session no longer does.
    NWStatus WaitNotEnded(Bounded ended, const std::string& dn, const std::shared_ptr<WldapConnection>& used);
    // Whether this WLDAP32 makes and reads the paged results control, found
    // out once, on the connection's handle, without the server.
    bool Pages(LDAP* ldap);
    // The base search of the listing's container, which tells whether it is
    // there and is a container (ContainerFilter): sent, and its answer
    // taken, before the first page is asked for; 0 or the status after the
    // line.
    NWStatus SendContainerSearch(Listing& listing);
    // Takes that search's answer, the connection made again once where it
    // may be (SearchAgain): 0 for a container, else the status after the
    // line (-601 for no container).
    NWStatus CheckContainer(Listing& listing);
    // The search of the listing's next page (of all of it, unpaged); 0 or the
    // status after the line.
    NWStatus SendSearch(Listing& listing);
    // The listing's next entry, the searches of the pages that follow sent
    // as their cookies come; `ended` after the last page's result. 0 or the
    // status after the line.
    NWStatus NextEntry(Listing& listing, LDAPMessage*& entry, bool& ended);
    // The next message of the listing's search and its type: what has come
    // already, else what comes within the operation's bound. 0 or the status
    // after the line.
    NWStatus TakeMessage(Listing& listing, LDAPMessage*& message, ULONG& type);
    // A listing's search that failed with `result`: the check's words where
    // it refused the certificate (a TLS handshake that WLDAP32 left to the
    // first operation ends there), else the result's; the status after the line.
    NWStatus ListingFailed(const Listing& listing, ULONG result);
    // Where the listing was found without its connection before anything
    // came: the connection made again, once, and the search sent on it
    // (after the container's base search, while that is not answered).
    // Nothing where it may not be.
    std::optional<NWStatus> SearchAgain(Listing& listing);
    // The listing over, its entry released and, where its search has not
    // ended, its connection closed: what the server still sends is never read.
    void EndListing();
    // The base search of `dn` for the values of these attributes, by the
    // LDAP names of the connection's server, connecting first where there is
    // no connection; its answer is kept in `keptIn`. 0 when the answer holds
    // the one entry that it asks for; else the status, after the line that
    // says what came back.
    NWStatus Search(const std::string& dn, std::span<const std::size_t> attributes, LDAPMessage*& answer,
                    Held& keptIn);
    // What a page's result holds of the paged results control, among the
    // controls `given` (none where null): its cookie read into `cookie`.
    PageControl ReadPageControl(LDAP* ldap, LDAPControlW** given, std::string& cookie) const;
    std::string EntryDn(LDAP* ldap, LDAPMessage* entry) const;
    // The entry's values of the attributes asked for (by any of the LDAP
    // names of the connection's server), given to the sink; what holds them
    // is kept in `keptIn`.
    void GiveValues(const WldapConnection& connection, LDAPMessage* entry, std::span<const std::size_t> attributes,
                    LdapValueSink sink, void* object, Held& keptIn);
    void Release(Held& held);

    const Wldap32* wldap32_ = nullptr;
    std::shared_ptr<WldapConnection> connection_;  // none while not connected
    // The last read's until the next read, so that a list of names does not
    // keep every object's answer.
    Held lastRead_;
    std::optional<Listing> listing_;
    std::optional<bool> pages_;
    std::chrono::milliseconds operationLimit_{};
    bool warned_ = false;
};
