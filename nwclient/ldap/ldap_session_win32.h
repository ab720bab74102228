// One LDAP server as nwclient reads it on Windows, over WLDAP32: connected
// on the first read, protected as the settings say (the server's certificate
// checked by the client itself), bound as the user or anonymous, each object
// read with one base-scope search and each container listed with one
// one-level search. Every call that can wait runs within its bound.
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
#include "nwclient/ldap/ldap_settings.h"
#include "nwclient/ldap/read_report.h"
#include "nwclient/ldap/system_libraries_win32.h"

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

    NWStatus Connect();
    // The search from `dn` (a base search, or a listing one level below it)
    // for the values of the attributes of these LDAP names, connecting first
    // where there is no connection; its answer is kept in `keptIn`.
    // 0 when the answer holds what the search asks for: one entry for a base
    // search, any number for a listing; else the status, after the line that
    // says what came back.
    NWStatus Search(const std::string& dn, ULONG scope, const wchar_t* filter, const std::vector<std::string>& names,
                    LDAPMessage*& answer, Held& keptIn);
    std::string EntryDn(LDAPMessage* entry) const;
    // The entry's values of the attributes asked for (by these LDAP names),
    // given to the sink; what holds them is kept in `keptIn`.
    void GiveValues(LDAPMessage* entry, const std::vector<std::string>& names,
                    std::span<const std::size_t> attributes, LdapValueSink sink, void* object, Held& keptIn);
    void Release(Held& held);

    const Wldap32* wldap32_ = nullptr;
    std::shared_ptr<WldapConnection> connection_;  // none while not connected
    // The listing's until it ends, the last read's until the next read, so
    // that a list of names does not keep every object's answer.
    Held listings_;
    Held lastRead_;
    // The listing under way: its container's DN and attributes, the entry
    // that it gives next (none after the last), the DNs it gave.
    struct Listing {
        std::string dn;
        bool subtree = false;
        std::vector<std::size_t> attributes;
        std::vector<std::string> names;  // the attributes' LDAP names
        LDAPMessage* next = nullptr;
        ListedDns listed;
    };
    std::optional<Listing> listing_;
    std::chrono::milliseconds operationLimit_{};
    bool warned_ = false;
};
