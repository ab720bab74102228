// One LDAP server as nwclient reads it on Windows, over WLDAP32: connected
// on the first read, protected as the settings say (the server's certificate
// checked by the client itself), bound as the user or anonymous, and each
// object read with one base-scope search. Every call that can wait runs
// within its bound.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "directory/client/client_operations.h"
#include "nwclient/ldap/ldap_module.h"
#include "nwclient/ldap/ldap_session_base.h"
#include "nwclient/ldap/ldap_settings.h"
#include "nwclient/ldap/system_libraries_win32.h"

struct WldapConnection;

class LdapSession : public LdapSessionBase {
public:
    ~LdapSession() override;

    NWStatus Read(const char* objectName, std::span<const std::size_t> attributes, LdapValueSink sink,
                  void* object) override;

private:
    NWStatus Connect();
    NWStatus GiveValues(const std::string& dn, LDAPMessage* entry, const std::vector<std::string>& names,
                        std::span<const std::size_t> attributes, LdapValueSink sink, void* object);

    const Wldap32* wldap32_ = nullptr;
    std::shared_ptr<WldapConnection> connection_;  // none while not connected
    std::vector<LDAPMessage*> answers_;            // whose values were handed out
    std::vector<berval**> values_;
    std::chrono::milliseconds connectLimit_{};
    std::chrono::milliseconds operationLimit_{};
    bool warned_ = false;
};
