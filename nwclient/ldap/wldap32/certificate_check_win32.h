// The check of an LDAP server's certificate by Windows' own rules: a chain
// to a root that the Windows user trusts, and the SSL server policy for the
// host name of the URL, which covers the name, the dates and the use. No
// revocation list is fetched, as on Linux.
#pragma once

#include <optional>
#include <string>

#include "nwclient/ldap/wldap32/system_libraries_win32.h"

// Nothing when the certificate passes; else the words that say which check
// it failed.
std::optional<std::string> CertificateProblem(const Crypt32& crypt32, PCCERT_CONTEXT certificate,
                                              const std::wstring& host);
