// One LDAP server as nwclient reads it: connected on the first read,
// protected as the settings say, bound as the user or anonymous, each
// object read with one base-scope search and each container listed with
// one-level searches (subtree searches for a subtree), a page of
// kListingPageSize entries each where the server pages.
#pragma once

#include <ldap.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "directory/client/client_operations.h"
#include "nwclient/ldap/attribute_names.h"
#include "nwclient/ldap/libldap/deadline.h"
#include "nwclient/ldap/ldap_module.h"
#include "nwclient/ldap/ldap_session_base.h"
#include "nwclient/ldap/settings/ldap_settings.h"
#include "nwclient/ldap/libldap/message_framing.h"
#include "nwclient/ldap/read_report.h"
#include "nwclient/ldap/libldap/tls_failure.h"

// One listing, from page to page and from entry to entry.
struct LdapListing : ListingRequest {
    std::string cookie;     // the server's, for the next page; empty after the last
    int id = -1;            // of the page's search while its answers come
    int baseId = -1;        // of the base search of the container while its answer comes
    bool answered = false;  // the server answered this listing already
    bool mayAgain = false;  // the connection was not made for this listing
};

class LdapSession : public LdapSessionBase {
public:
    ~LdapSession() override;

    NWStatus Read(const char* objectName, std::span<const std::size_t> attributes, LdapValueSink sink,
                  void* object) override;
    NWStatus StartListing(const char* containerName, bool subtree, std::span<const std::size_t> attributes) override;
    NWStatus ListNext(LdapEntrySink entrySink, LdapValueSink sink, void* listing, bool& ended) override;

private:
    struct AnswerFree {
        void operator()(LDAPMessage* answer) const { ldap_msgfree(answer); }
    };

    using Answers = std::vector<std::unique_ptr<LDAPMessage, AnswerFree>>;

    // What a step of the connection set-up that failed reports.
    struct Failure {
        NWStatus status = 0;
        std::string doing;
        std::string words;
    };

    NWStatus Connect();
    // A connection made anew, the one there was (if any) closed.
    NWStatus ConnectAgain();
    // The connection closed (unbound). A listing that ends before the
    // server's last answer closes it: what the server still sends is never
    // read, and a read that follows makes another.
    void Disconnect();
    Failure ProtectAndBind();
    // The connection that was made is protected as the settings demand: by
    // TLS for ldaps:// and StartTLS, a local socket for ldapi://.
    Failure CheckProtection() const;
    // The end of a search whose answer libldap had no memory to read (it
    // takes it for a connection that is gone): the line, and -301.
    NWStatus NoMemoryForTheAnswer(const std::string& dn);
    // The end of a search whose answer libldap refused as it came (ERANGE):
    // one longer than kAnswerBound, or one that it cannot read as a message;
    // the line for either, and -635.
    NWStatus RefusedAnswer(const std::string& dn) const;
    // libldap's words for the result, with the server's own where it gave any.
    std::string Words(int result) const;
    // The base search of `dn` for the values of these attributes, by the
    // LDAP names of the connection's server, on a connection made and
    // protected first where there is none; its answer is kept as the last
    // read's. 0 when the answer holds the one entry that it asks for; else
    // the status, after the line that says what came back.
    NWStatus Search(const std::string& dn, std::span<const std::size_t> attributes, LDAPMessage*& answer);
    // The LDAP names of the server just connected to: for eDirectory
    // (IsEDirectory, by what its root DSE announces), read from the
    // subschema entry that its root DSE names (TakeSchemaNames); the rule's
    // for another server, or where the root DSE names none, or either search
    // is refused or answered with no entry. 0 or the status after the line: a schema at odds with itself
    // over nwclient's names, an answer that does not come in time, that is
    // too long or cannot be read.
    NWStatus ReadNames();
    // One base search of those two, for these attributes (`shown` names the
    // entry in a line); its answer, if any, in `answer`, which the caller
    // frees, and libldap's result in `result`. 0, or the status after the
    // line where the answer did not come in time or could not be taken.
    NWStatus SchemaSearch(const std::string& dn, const std::string& shown, const char* filter, char** requested,
                          LDAPMessage*& answer, int& result);
    // What one answer of a listing's search came to.
    // PageRefused: the size of the first page, asked for again in smaller
    // pages (ListingRequest::PageSizeRefused).
    enum class Taken { Entry, Nothing, PageEnd, PageRefused, Lost };
    // The listing is over: what the server still sends for it is never
    // read (the connection is closed), and its last entry is released.
    void EndListing();
    // The base search of the listing's container asked for, which tells
    // whether it is there and is a container (ContainerFilter): sent, and
    // its answer taken, before the first page is asked for; 0 or the status
    // after the line.
    NWStatus SendContainerSearch();
    // Takes that search's answer: 0 for a container; Lost, without a line, as
    // TakeAnswer does; or the status after the line (-601 for no container).
    NWStatus CheckContainer(const Deadline& deadline, Taken& taken);
    // The listing's next page asked for; 0 or the status after the line.
    NWStatus SendPage();
    // 0 where libldap sent a search of the listing (`sent`, its result);
    // else `id` cleared, and the status after the line.
    NWStatus SearchSent(int sent, int& id);
    // Takes the listing's next answer: an entry given to the sinks, one
    // passed over, the end of a page; Lost, without a line, when the
    // connection was found lost before any answer and may be made again.
    // Or the status after the line.
    NWStatus TakeAnswer(LdapEntrySink entrySink, LdapValueSink sink, void* target, Taken& taken);
    // The end of a listing's search that failed with the library's result;
    // `expired` where a deadline's time was up first.
    NWStatus ListingFailed(bool expired, int result, Taken& taken);
    // The connection's socket made non-blocking for the listing's waits
    // (`listing`), or blocking again for the reads' waits, which their
    // deadlines bound.
    void WaitWithoutBlocking(bool listing);
    // An entry of the listing given to the sinks and counted; 0 or the
    // status after the line. `given` is false for the container's own entry.
    NWStatus TakeListedEntry(LDAPMessage* entry, LdapEntrySink entrySink, LdapValueSink sink, void* target,
                             bool& given);
    // The DN of an entry of the search from `dn`, where the entry holds it,
    // and the reader of its attributes, which the caller frees; 0 or the
    // status.
    NWStatus EntryDn(const std::string& dn, LDAPMessage* entry, BerElement*& reader, std::string_view& entryDn);
    // The entry's values of the attributes asked for (by any of their LDAP
    // names), read on from the reader and given to the sink (to none when
    // `object` is null); 0 or the status.
    NWStatus GiveValues(const std::string& dn, LDAPMessage* entry, BerElement* reader,
                        std::span<const std::size_t> attributes, LdapValueSink sink, void* object);
    // The operation's bound in whole seconds, which the server is told as
    // well.
    struct timeval SearchLimit() const;
    // The words for a TLS set-up that ended with the result: why it failed,
    // when the library noted why, else the result's words.
    std::string TlsWords(const TlsNotes& notes, int result) const;

    LDAP* ldap_ = nullptr;
    LdapNames names_ = RuleNames();  // of the connection's server
    // The answers whose values were handed out: the last read's until the
    // next read, the listing's last entry until the next one, so that
    // neither a list of names nor a listing keeps every object's answer.
    Answers readAnswers_;
    std::optional<LdapListing> listing_;
    std::unique_ptr<LDAPMessage, AnswerFree> listedEntry_;
    bool connected_ = false;
    std::atomic<int> socket_ = -1;  // of the connection, for the deadline
    ldap_conncb socketWatch_{};
    MessageFraming framing_;  // of the connection's messages, as they come
    ldap_conncb framingWatch_{};
    std::chrono::milliseconds operationLimit_{};
};
