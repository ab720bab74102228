// Fuzz target: the LDAP source's reading of a tree URL and of the settings
// that go with it, ReadLdapSettings, without user or password. A URL is
// either taken, with a server part that is the URL's own beginning, a
// transport of its scheme and a base DN that the LDAP library reads, or
// refused with one line that says why.
#include <ldap.h>
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "nwclient/ldap/ldap_module.h"
#include "nwclient/ldap/settings/ldap_settings.h"
#include "fuzz/run_checks.h"

namespace {

bool IsDn(const std::string& text)
{
    LDAPDN dn = nullptr;
    const int status = ldap_str2dn(text.c_str(), &dn, LDAP_DN_FORMAT_LDAPV3);
    ldap_dnfree(dn);
    return status == LDAP_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool settingsCleared = [] {
        for (const char* name : {kUserSetting, kPasswordFileSetting, kTlsSetting})
            unsetenv(name);
        return true;
    }();
    (void)settingsCleared;

    // A setting is text up to its first zero byte.
    const std::string url(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    LdapSettings settings;
    std::string problem;
    if (!ReadLdapSettings(url.c_str(), settings, problem)) {
        Require(!problem.empty(), "a refused URL without a word why");
        Require(problem.find('\n') == std::string::npos || url.find('\n') != std::string::npos,
                "a refusal of more than one line");
        return 0;
    }
    Require(IsLdapUrl(url), "a URL taken that names no LDAP server");
    Require(std::string_view(url).starts_with(settings.serverUri), "a server part that is not the URL's own");
    Require(settings.serverUri.find_first_of("?/", settings.serverUri.find("://") + 3) == std::string::npos,
            "a server part that reaches into the path");
    Require(settings.serverUri.find('@') == std::string::npos, "a server part with a user's name before '@'");
    Require(settings.baseDn.empty() || IsDn(settings.baseDn), "a base DN that the LDAP library cannot read");
    Require(settings.bindDn.empty() && settings.password.text().empty(), "credentials without the settings");
    const std::string scheme = url.substr(0, url.find(':'));
    const bool tls = scheme.size() == 5 && (scheme[4] | 0x20) == 's';
    Require(tls == (settings.transport == Transport::Tls), "a transport that is not the scheme's");
    return 0;
}
