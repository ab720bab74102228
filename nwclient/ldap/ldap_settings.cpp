#include "nwclient/ldap/ldap_settings.h"

#include <fcntl.h>
#include <ldap.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "nwclient/ldap/ldap_module.h"
#include "nwclient/ldap/library_configuration.h"
#include "nwclient/ldap/nds_name.h"
#include "nwclient/schema.h"

namespace {

struct UrlDescriptionFree {
    void operator()(LDAPURLDesc* description) const { ldap_free_urldesc(description); }
};

bool IsDn(const char* text)
{
    LDAPDN dn = nullptr;
    const int status = ldap_str2dn(text, &dn, LDAP_DN_FORMAT_LDAPV3);
    ldap_dnfree(dn);
    return status == LDAP_SUCCESS;
}

// The port of a server part (host, host:port or [address]:port), where it
// gives one, is a number from 1 to 65535: libldap itself takes 0 for its
// default port and a larger number as it comes.
bool HasSoundPort(std::string_view server)
{
    const std::size_t colon = server.starts_with('[') ? server.find(']') + 1 : server.rfind(':');
    if (colon == std::string_view::npos || colon >= server.size())
        return true;
    const std::string_view digits = server.substr(colon + 1);
    unsigned port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    return error == std::errc{} && end == digits.data() + digits.size() && port >= 1 && port <= 65535;
}

// The URL's scheme, server and base DN.
bool ReadUrl(const char* url, LdapSettings& settings, std::string& problem)
{
    const std::string where = std::string("tree ") + url + ": ";
    LDAPURLDesc* parsed = nullptr;
    if (!IsLdapUrl(url) || ldap_url_parse(url, &parsed) != LDAP_URL_SUCCESS) {
        ldap_free_urldesc(parsed);
        problem = where + "not a well-formed LDAP URL";
        return false;
    }
    const std::unique_ptr<LDAPURLDesc, UrlDescriptionFree> description(parsed);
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
    settings.transport = TransportOfScheme(description->lud_scheme, true);  // NWHOST_TLS may turn StartTLS off
    settings.baseDn = description->lud_dn != nullptr ? description->lud_dn : "";
    if (!settings.baseDn.empty() && !IsDn(settings.baseDn.c_str())) {
        problem = where + "the base DN is not a distinguished name";
        return false;
    }
    // The server part is the URL's own text up to its path, so that an
    // ldapi:// socket path keeps its escapes.
    const std::string_view text(url);
    const std::size_t hostStart = text.find("://") + 3;
    const std::size_t hostEnd = text.find_first_of("/?", hostStart);
    const std::string_view serverText = text.substr(hostStart, hostEnd - hostStart);
    if (settings.transport != Transport::Local && !HasSoundPort(serverText)) {
        problem = where + "the port is not a number from 1 to 65535";
        return false;
    }
    // Only a URL with nothing between "//" and its path leaves the server to
    // the library's configuration.
    const bool hasServer = description->lud_host != nullptr && *description->lud_host != '\0';
    if (!hasServer && !serverText.empty() && settings.transport != Transport::Local) {
        problem = where + "the server's name is not well-formed";
        return false;
    }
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
    if (std::string_view(value) != "off") {
        problem = std::string(kTlsSetting) + " takes \"on\" or \"off\"";
        return false;
    }
    if (settings.transport == Transport::StartTls)
        settings.transport = Transport::Plain;
    return true;
}

// The password file's first line holds at most this many bytes, its line
// end not counted.
constexpr std::size_t kPasswordLimit = 4096;

// Refuses a password file that is not a regular file of the user who runs
// the program (or root's) that only its owner may read or change.
bool IsPrivateFile(const struct stat& file, const std::string& where, std::string& problem)
{
    if (!S_ISREG(file.st_mode)) {
        problem = where + "not a regular file";
        return false;
    }
    if (file.st_uid != geteuid() && file.st_uid != 0) {
        problem = where + "owned by another user (uid " + std::to_string(file.st_uid)
                  + "); it must be the file of the user who runs the program, or root's";
        return false;
    }
    if ((file.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        problem = where + "group or others can read or change it; it must be for its owner only (chmod 600)";
        return false;
    }
    return true;
}

// For a URL without a server, the servers that the library's configuration
// names (URI, LDAPURI) decide the protection. libldap moves on along the list
// from a server that it cannot reach, or whose certificate it refuses, to the
// next: so they must all be protected alike.
bool ReadConfiguredServers(LdapSettings& settings, std::string& problem)
{
    if (!settings.serverUri.empty())
        return true;
    char* configured = nullptr;
    if (ldap_get_option(nullptr, LDAP_OPT_URI, &configured) != LDAP_OPT_SUCCESS || configured == nullptr)
        return true;  // the library's own default, ldap://localhost
    const std::string servers(configured);
    ldap_memfree(configured);
    const bool startTls = settings.transport != Transport::Plain;
    std::optional<Transport> transport;
    for (std::size_t start = 0; start < servers.size();) {
        const std::size_t end = std::min(servers.find_first_of(" ,", start), servers.size());
        const std::string server = servers.substr(start, end - start);
        start = end + 1;
        if (server.empty())
            continue;
        const Transport own = TransportOfScheme(server.substr(0, server.find(':')), startTls);
        if (!IsLdapUrl(server) || (transport && own != *transport)) {
            problem = "tree " + settings.url
                      + ": the servers that the LDAP library's configuration names are not all protected alike: "
                      + servers;
            return false;
        }
        transport = own;
    }
    // ldaps:/// asks for TLS from the start, whichever server it is.
    if (transport && settings.transport == Transport::Tls && *transport != Transport::Tls) {
        problem = "tree " + settings.url
                  + ": TLS from the start is asked for, but the servers that the LDAP library's configuration names "
                    "are not all ldaps://: " + servers;
        return false;
    }
    if (transport)
        settings.transport = *transport;
    return true;
}

// The first line of the password file, read into the secret's own pages.
bool ReadPasswordFile(const char* path, Secret& password, std::string& problem)
{
    const std::string where = std::string("password file ") + path + ": ";
    // Opening a FIFO or a device waits for nothing with O_NONBLOCK; what was
    // opened is checked before anything is read from it.
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor == -1) {
        problem = where + "cannot open: " + strerror(errno);
        return false;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        problem = where + "cannot open: " + strerror(errno);
        close(descriptor);
        return false;
    }
    if (!IsPrivateFile(status, where, problem)) {
        close(descriptor);
        return false;
    }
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
    explicit_bzero(text + length, size - length);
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
    if (user == nullptr && passwordFile == nullptr)
        return true;
    if (user == nullptr || passwordFile == nullptr) {
        problem = std::string(kUserSetting) + " and " + kPasswordFileSetting + " go together";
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
    return ReadLibraryConfiguration(problem) && ReadUrl(url, settings, problem) && ReadTlsSetting(settings, problem)
           && ReadConfiguredServers(settings, problem) && ReadCredentials(settings, problem);
}
