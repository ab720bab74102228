#include "nwclient/ldap/ldap_settings.h"

#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "nwclient/ldap/distinguished_name.h"
#include "nwclient/ldap/ldap_module.h"
#include "nwclient/ldap/ldap_url.h"
#include "nwclient/ldap/nds_name.h"
#include "nwclient/ldap/system_settings.h"
#include "nwclient/schema.h"

namespace {

// The port of a server part (host, host:port or [address]:port), where it
// gives one, is a number from 1 to 65535: libldap itself takes 0 for its
// default port and a larger number as it comes. `port` is left 0 where the
// server part gives none.
bool ReadPort(std::string_view server, unsigned& port)
{
    const std::size_t colon = server.starts_with('[') ? server.find(']') + 1 : server.rfind(':');
    if (colon == std::string_view::npos || colon >= server.size())
        return true;
    const std::string_view digits = server.substr(colon + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    return error == std::errc{} && end == digits.data() + digits.size() && port >= 1 && port <= 65535;
}

// The URL's scheme, server and base DN.
bool ReadUrl(const char* url, LdapSettings& settings, std::string& problem)
{
    const std::string where = std::string("tree ") + url + ": ";
    const std::optional<LdapUrl> description = IsLdapUrl(url) ? ReadLdapUrl(url) : std::nullopt;
    if (!description) {
        problem = where + "not a well-formed LDAP URL";
        return false;
    }
    // libldap ends a part at an escaped zero byte and drops the rest unsaid.
    if (std::string_view(url).find("%00") != std::string_view::npos) {
        problem = where + "a zero byte (%00) has no place in an LDAP URL";
        return false;
    }
    // Attributes, scope, filter and extensions would stand after a '?'; the
    // base DN holds none unescaped.
    if (std::string_view(url).find('?') != std::string_view::npos) {
        problem = where + "an LDAP tree URL names a server and a base DN, nothing more";
        return false;
    }
    settings.transport = TransportOfScheme(description->scheme, true);  // NWHOST_TLS may turn StartTLS off
    settings.baseDn = description->dn;
    if (!settings.baseDn.empty() && !IsDn(settings.baseDn)) {
        problem = where + "the base DN is not a distinguished name";
        return false;
    }
    // The server part is the URL's own text up to its path, so that an
    // ldapi:// socket path keeps its escapes.
    const std::string_view text(url);
    const std::size_t hostStart = text.find("://") + 3;
    const std::size_t hostEnd = text.find_first_of("/?", hostStart);
    const std::string_view serverText = text.substr(hostStart, hostEnd - hostStart);
    if (settings.transport != Transport::Local && !ReadPort(serverText, settings.port)) {
        problem = where + "the port is not a number from 1 to 65535";
        return false;
    }
    // Only a URL with nothing between "//" and its path leaves the server to
    // the library's configuration.
    const bool hasServer = !description->host.empty();
    if (!hasServer && !serverText.empty() && settings.transport != Transport::Local) {
        problem = where + "the server's name is not well-formed";
        return false;
    }
    settings.host = description->host;
    if (hasServer || settings.transport == Transport::Local)
        settings.serverUri = std::string(text.substr(0, hostEnd));
    settings.url = url;
    return true;
}

bool ReadTlsSetting(LdapSettings& settings, std::string& problem)
{
    const char* value = std::getenv(kTlsSetting);
    if (value == nullptr || std::string_view(value) == "on")
        return true;
    if (kTakesUnverifiedTls && std::string_view(value) == "unverified") {
        settings.unverifiedTls = settings.transport == Transport::StartTls || settings.transport == Transport::Tls;
        return true;
    }
    if (std::string_view(value) != "off") {
        problem = std::string(kTlsSetting)
                  + (kTakesUnverifiedTls ? " takes \"on\", \"off\" or \"unverified\"" : " takes \"on\" or \"off\"");
        return false;
    }
    if (settings.transport == Transport::StartTls)
        settings.transport = Transport::Plain;
    return true;
}

// The password file's first line holds at most this many bytes, its line
// end not counted.
constexpr std::size_t kPasswordLimit = 4096;

// The first line of the password file, read into the secret's own pages.
bool ReadPasswordFile(const char* path, Secret& password, std::string& problem)
{
    const std::string where = std::string("password file ") + path + ": ";
    const int descriptor = OpenPrivateFile(path, where, problem);
    if (descriptor == -1)
        return false;
    // Room for the longest line and a CR LF; reading stops at the first line end.
    const std::size_t room = kPasswordLimit + 2;
    if (!password.Reserve(room)) {
        close(descriptor);
        problem = where + "no memory to hold the password";
        return false;
    }
    char* const text = password.data();
    std::size_t size = 0;
    ssize_t got = 0;
    while (size < room && (got = read(descriptor, text + size, room - size)) > 0) {
        const bool lineEnds = std::memchr(text + size, '\n', static_cast<std::size_t>(got)) != nullptr;
        size += static_cast<std::size_t>(got);
        if (lineEnds)
            break;
    }
    const int error = errno;
    close(descriptor);
    const void* lineEnd = std::memchr(text, '\n', size);
    std::size_t length = lineEnd != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lineEnd) - text) : size;
    if (length > 0 && text[length - 1] == '\r')
        --length;
    WipeBytes(text + length, size - length);
    password.Resize(length);
    if (got < 0) {
        password.Wipe();
        problem = where + "cannot read: " + strerror(error);
        return false;
    }
    if (length > kPasswordLimit) {
        password.Wipe();
        problem = where + "the first line, the password, is longer than " + std::to_string(kPasswordLimit) + " bytes";
        return false;
    }
    if (length == 0) {
        problem = where + "the first line, the password, is empty";
        return false;
    }
    return true;
}

// The user to bind as, and the password, when both are set.
bool ReadCredentials(LdapSettings& settings, std::string& problem)
{
    const char* user = std::getenv(kUserSetting);
    const char* passwordFile = std::getenv(kPasswordFileSetting);
    const char* credential = kHasCredentialStore ? std::getenv(kCredentialSetting) : nullptr;
    if (user == nullptr && passwordFile == nullptr && credential == nullptr)
        return true;
    if (passwordFile != nullptr && credential != nullptr) {
        problem = std::string(kPasswordFileSetting) + " and " + kCredentialSetting + ": one of them, not both";
        return false;
    }
    if (user == nullptr || (passwordFile == nullptr && credential == nullptr)) {
        problem = kHasCredentialStore
                      ? std::string(kUserSetting) + " goes with " + kPasswordFileSetting + " or " + kCredentialSetting
                      : std::string(kUserSetting) + " and " + kPasswordFileSetting + " go together";
        return false;
    }
    if (settings.transport == Transport::Plain) {
        problem = std::string(kTlsSetting) + "=off allows anonymous reads only: a password is never sent unprotected";
        return false;
    }
    // A name that holds a comma is an LDAP DN; any other is an NDS name.
    if (std::string_view(user).find(',') != std::string_view::npos && IsDn(user)) {
        settings.bindDn = user;
    } else if (const std::optional<std::string> dn = NdsNameToDn(user, settings.baseDn)) {
        settings.bindDn = *dn;
    } else {
        problem = std::string(kUserSetting) + ": " + user + " is neither an NDS name nor an LDAP DN";
        return false;
    }
    if constexpr (kHasCredentialStore) {
        if (credential != nullptr)
            return ReadStoredPassword(credential, settings.password, problem);
    }
    return ReadPasswordFile(passwordFile, settings.password, problem);
}

}  // namespace

Transport TransportOfScheme(const std::string& scheme, bool startTls)
{
    if (EqualIgnoringCase(scheme, "ldaps"))
        return Transport::Tls;
    if (EqualIgnoringCase(scheme, "ldapi"))
        return Transport::Local;
    return startTls ? Transport::StartTls : Transport::Plain;
}

bool ReadLdapSettings(const char* url, LdapSettings& settings, std::string& problem)
{
    return PrepareLdapLibrary(problem) && ReadUrl(url, settings, problem) && ReadTlsSetting(settings, problem)
           && ChooseServers(settings, problem) && ReadCredentials(settings, problem);
}
