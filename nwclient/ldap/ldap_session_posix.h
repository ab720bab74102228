// One LDAP server as nwclient reads it: connected on the first read,
// protected as the settings say, bound as the user or anonymous, and each
// object read with one base-scope search.
#pragma once

#include <ldap.h>

#include <atomic>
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
#include "nwclient/ldap/tls_failure.h"

class LdapSession : public LdapSessionBase {
public:
    ~LdapSession() override;

    NWStatus Read(const char* objectName, std::span<const std::size_t> attributes, LdapValueSink sink,
                  void* object) override;

private:
    // What a step of the connection set-up that failed reports.
    struct Failure {
        NWStatus status = 0;
        std::string doing;
        std::string words;
    };

    NWStatus Connect();
    Failure ProtectAndBind();
    // The connection that was made is protected as the settings demand: by
    // TLS for ldaps:// and StartTLS, a local socket for ldapi://.
    Failure CheckProtection() const;
    // libldap's words for the result, with the server's own where it gave any.
    std::string Words(int result) const;
    // 0 when the search's answer holds one entry and nothing else; else the
    // status, after the line that says what came back.
    NWStatus CheckAnswer(const std::string& dn, int result, LDAPMessage* answer);
    // The entry's values of the attributes asked for (by these LDAP names),
    // given to the sink, when the entry is that of `dn`; 0 or the status.
    NWStatus GiveValues(const std::string& dn, LDAPMessage* entry, const std::vector<std::string>& names,
                        std::span<const std::size_t> attributes, LdapValueSink sink, void* object);
    // The words for a TLS set-up that ended with the result: why it failed,
    // when the library noted why, else the result's words.
    std::string TlsWords(const TlsNotes& notes, int result) const;

    struct AnswerFree {
        void operator()(LDAPMessage* answer) const { ldap_msgfree(answer); }
    };

    LDAP* ldap_ = nullptr;
    std::vector<std::unique_ptr<LDAPMessage, AnswerFree>> answers_;  // whose values were handed out
    bool connected_ = false;
    std::atomic<int> socket_ = -1;  // of the connection, for the deadline
    ldap_conncb socketWatch_{};
    std::chrono::milliseconds operationLimit_{};
};
