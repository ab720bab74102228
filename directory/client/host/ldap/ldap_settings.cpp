/*
 * Turns a tree URL and three environment settings into LdapSettings, or into one problem text when
 * something does not fit. ReadLdapSettings runs its three readers in a fixed order and stops at
 * the first failure: the URL gives the transport and the base DN, the TLS setting may then lower
 * the transport, and the credentials depend on both. After a failure the settings may be partly
 * filled and must not be used.
 */
#include "directory/client/host/ldap/ldap_settings.h"

#include <fcntl.h>
#include <ldap.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "directory/client/host/ldap/ldap_module.h"
#include "directory/client/host/ldap/nds_name.h"
#include "directory/client/host/schema.h"

namespace {

struct UrlDescriptionFree {
    void operator()(LDAPURLDesc* description) const { ldap_free_urldesc(description); }
};

// Parses the text as an LDAPv3 name just to learn whether that succeeds. After a failure dn can
// still be null, which ldap_dnfree accepts.
bool IsDn(const char* text)
{
    LDAPDN dn = nullptr;
    const int status = ldap_str2dn(text, &dn, LDAP_DN_FORMAT_LDAPV3);
    ldap_dnfree(dn);
    return status == LDAP_SUCCESS;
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
    // Owns the parsed URL from here on, so that each return below frees it.
    const std::unique_ptr<LDAPURLDesc, UrlDescriptionFree> description(parsed);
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
    const bool hasServer = description->lud_host != nullptr && *description->lud_host != '\0';
    // Without a server in the URL, serverUri keeps what it held. A local socket is the exception:
    // its URL may leave the host empty and still name a server.
    if (hasServer || settings.transport == Transport::Local) {
        const std::string_view text(url);
        // The search for the end starts behind the scheme's own slashes, which would otherwise end
        // the server part at once. Without a path hostEnd is npos, and substr takes the whole
        // text.
        const std::size_t hostStart = text.find("://") + 3;
        const std::size_t hostEnd = text.find_first_of("/?", hostStart);
        settings.serverUri = std::string(text.substr(0, hostEnd));
    }
    settings.url = url;
    return true;
}

bool ReadTlsSetting(LdapSettings& settings, std::string& problem)
{
    const char* value = std::getenv(kTlsSetting);
    // An unset variable counts as "on".
    if (value == nullptr || std::string_view(value) == "on")
        return true;
    if (std::string_view(value) != "off") {
        problem = std::string(kTlsSetting) + " takes \"on\" or \"off\"";
        return false;
    }
    // "off" gives up StartTLS only; ldaps and ldapi keep the transport that their scheme chose.
    if (settings.transport == Transport::StartTls)
        settings.transport = Transport::Plain;
    return true;
}

// The first line of the password file, which only its owner may read.
bool ReadPasswordFile(const char* path, Secret& password, std::string& problem)
{
    const std::string where = std::string("password file ") + path + ": ";
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor == -1) {
        problem = where + "cannot open: " + strerror(errno);
        return false;
    }
    struct stat status {};
    // Type and permissions are taken from the open descriptor, not from the path, so they belong
    // to the very file that is read below.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        problem = where + "not a regular file";
        return false;
    }
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        close(descriptor);
        problem = where + "group or others can read or change it; it must be for its owner only (chmod 600)";
        return false;
    }
    std::string& text = password.text();
    char chunk[256];
    ssize_t got = 0;
    // The newline is looked for before each read, so nothing more is read once the first line is
    // complete. In that case got stays positive, at the end of the file it is 0, and only a failed
    // read leaves it negative.
    while (text.find('\n') == std::string::npos && (got = read(descriptor, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(got));
    explicit_bzero(chunk, sizeof chunk);
    // Saved first, because close may change errno before the message is built.
    const int error = errno;
    close(descriptor);
    if (got < 0) {
        problem = where + "cannot read: " + strerror(error);
        return false;
    }
    const std::size_t lineEnd = text.find('\n');
    // Reading in chunks can bring in bytes behind the first line. They are zeroed before the
    // resize, which shortens the string but would leave them in its memory.
    if (lineEnd != std::string::npos) {
        explicit_bzero(text.data() + lineEnd, text.size() - lineEnd);
        text.resize(lineEnd);
    }
    // A line that ends in CR LF still has its CR here; it is not part of the password.
    if (!text.empty() && text.back() == '\r') {
        text.back() = '\0';
        text.pop_back();
    }
    if (text.empty()) {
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
    // ReadUrl asks for StartTLS and so never yields Plain; Plain here means that the TLS setting
    // was "off".
    if (settings.transport == Transport::Plain) {
        problem = std::string(kTlsSetting) + "=off allows anonymous reads only: a password is never sent unprotected";
        return false;
    }
    // A name that holds a comma is an LDAP DN; any other is an NDS name.
    if (std::string_view(user).find(',') != std::string_view::npos && IsDn(user)) {
        settings.bindDn = user;
    } else if (const std::optional<std::string> dn = NdsNameToDn(user, settings.baseDn)) {
        // Also reached by a name with a comma that does not parse as a DN.
        settings.bindDn = *dn;
    } else {
        problem = std::string(kUserSetting) + ": " + user + " is neither an NDS name nor an LDAP DN";
        return false;
    }
    return ReadPasswordFile(passwordFile, settings.password, problem);
}

}  // namespace

Secret::~Secret()
{
    // A plain memset just before the string is released could be optimised away; explicit_bzero is
    // not.
    explicit_bzero(text_.data(), text_.size());
}

// Compares without regard to case. Any scheme but ldaps and ldapi is treated as ldap, where
// startTls decides between the two remaining transports.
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
    return ReadUrl(url, settings, problem) && ReadTlsSetting(settings, problem) && ReadCredentials(settings, problem);
}
