// Which LDAP server nwclient reads, and as whom: the tree URL and the
// nwclient's settings NWHOST_USER, NWHOST_PASSWORD_FILE and NWHOST_TLS,
// and on Windows NWHOST_CREDENTIAL.
#pragma once

#include <string>

#include "nwclient/ldap/settings/secret.h"

inline constexpr const char* kUserSetting = "NWHOST_USER";
inline constexpr const char* kPasswordFileSetting = "NWHOST_PASSWORD_FILE";
inline constexpr const char* kTlsSetting = "NWHOST_TLS";
inline constexpr const char* kCredentialSetting = "NWHOST_CREDENTIAL";

enum class Transport {
    StartTls,  // ldap:// protected by StartTLS before anything else
    Plain,     // ldap:// with NWHOST_TLS=off: anonymous reads only
    Tls,       // ldaps://
    Local,     // ldapi://, a local socket
};

struct LdapSettings {
    std::string url;        // as given, for messages
    std::string serverUri;  // scheme://host:port of the URL; empty: the server of the library's configuration
    std::string host;       // the URL's host, without brackets and port
    unsigned port = 0;      // the URL's port; 0: the scheme's own
    Transport transport = Transport::StartTls;
    std::string baseDn;     // the context of relative names; empty for the root
    std::string bindDn;     // empty for anonymous reads
    Secret password;
    // NWHOST_TLS=unverified, where the system cannot check a certificate:
    // TLS without a check of the server's certificate, the user's choice.
    bool unverifiedTls = false;
};

// Fills `settings` from the URL and the environment, or returns false with
// `problem` saying, in one line, what is wrong.
bool ReadLdapSettings(const char* url, LdapSettings& settings, std::string& problem);

// Transport::Tls for ldaps, Local for ldapi (in any letter case), else
// StartTls or Plain by `startTls`.
Transport TransportOfScheme(const std::string& scheme, bool startTls);
