#include "nwclient/ldap/settings/ldap_settings.h"

#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "nwclient/ldap/names/distinguished_name.h"
#include "nwclient/ldap/ldap_module.h"
#include "nwclient/ldap/settings/ldap_url.h"
#include "nwclient/ldap/settings/password_line.h"
#include "nwclient/ldap/names/nds_name.h"
#include "nwclient/ldap/settings/system_settings.h"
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
    // A user's name (and a password) before '@' in the server part would be
    // taken by the LDAP library for part of the server's name. The line
    // shows the URL without them.
    if (IsLdapUrl(url)) {
        const std::string_view text(url);
        const std::size_t serverStart = text.find("://") + 3;
        const std::size_t at = text.substr(0, text.find_first_of("/?", serverStart)).rfind('@');
        if (at != std::string_view::npos && at >= serverStart) {
            problem = "tree " + std::string(text.substr(0, serverStart)) + "..." + std::string(text.substr(at))
                      + ": an LDAP tree URL names no user or password (NAME@ or NAME:PASSWORD@); "
                      + kUserSetting + " names the user";
            return false;
        }
    }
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

// What Windows' editors and PowerShell write first: the byte order mark of
// UTF-8, and that of UTF-16LE, whose text is then read as UTF-16LE. Neither
// is counted in the password, nor is the line end.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Mark = "\xFF\xFE";

// A UTF-16 code unit takes two bytes and gives at least one byte of UTF-8:
// the longest first line and its CR LF fit in this much of either form.
constexpr std::size_t kPasswordFileRoom = kUtf16Mark.size() + 2 * kPasswordLimit + 4;

bool IsUtf16(std::string_view bytes)
{
    return bytes.starts_with(kUtf16Mark);
}

// Where the first line of the file's bytes ends (at its LF: 0A, or 0A 00 at
// an even offset in UTF-16LE), or npos while none has been read.
std::size_t FirstLineEnd(std::string_view bytes)
{
    if (!IsUtf16(bytes))
        return bytes.find('\n');
    for (std::size_t at = kUtf16Mark.size(); at + 1 < bytes.size(); at += 2) {
        if (bytes[at] == '\n' && bytes[at + 1] == '\0')
            return at;
    }
    return std::string_view::npos;
}

// The first line of the password file, read into the secret's own pages: the
// file's bytes go to the pages behind the password's room, the password is
// taken from them into that room, and they are wiped.
bool ReadPasswordFile(const char* path, Secret& password, std::string& problem)
{
    const std::string where = std::string("password file ") + path + ": ";
    const int descriptor = OpenPrivateFile(path, where, problem);
    if (descriptor == -1)
        return false;
    if (std::string why; !password.Reserve(kPasswordLimit + kPasswordFileRoom, why)) {
        close(descriptor);
        problem = where + why;
        return false;
    }
    char* const text = password.data();
    char* const file = text + kPasswordLimit;
    std::size_t size = 0;
    ssize_t got = 0;
    while (size < kPasswordFileRoom && (got = read(descriptor, file + size, kPasswordFileRoom - size)) > 0) {
        size += static_cast<std::size_t>(got);
        if (FirstLineEnd({file, size}) != std::string_view::npos)
            break;
    }
    const int error = errno;
    close(descriptor);
    const std::string_view bytes(file, size);
    const std::size_t lineEnd = FirstLineEnd(bytes);
    // A read that filled the room without a line end holds a longer line.
    LineFault fault = lineEnd == std::string_view::npos && size == kPasswordFileRoom ? LineFault::TooLong
                                                                                      : LineFault::None;
    std::size_t length = 0;
    std::string_view line = bytes.substr(0, lineEnd);
    if (fault == LineFault::None && IsUtf16(line)) {
        line.remove_prefix(kUtf16Mark.size());
        if (lineEnd != std::string_view::npos && line.ends_with(std::string_view("\r\0", 2)))
            line.remove_suffix(2);
        fault = Utf8OfUtf16(line, text, length);
    } else if (fault == LineFault::None) {
        if (line.starts_with(kUtf8Mark))
            line.remove_prefix(kUtf8Mark.size());
        if (lineEnd != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        fault = FaultOfLine(line);
        if (fault == LineFault::None) {
            std::memcpy(text, line.data(), line.size());
            length = line.size();
        }
    }
    WipeBytes(file, kPasswordFileRoom);
    password.Resize(length);
    if (got < 0)
        problem = where + "cannot read: " + strerror(error);
    else if (fault != LineFault::None)
        problem = where + "the first line, the password, " + LineFaultWords(fault);
    else
        return true;
    password.Wipe();
    return false;
}

// The password where no setting gives it: asked for at the terminal.
bool AskedPasswordOf(const char* user, Secret& password, std::string& problem)
{
    std::string why;
    switch (AskForPassword(user, password, why)) {
    case AskedPassword::Read:
        return true;
    case AskedPassword::NoTerminal:
        problem = std::string(kUserSetting) + " needs a password: from " + kPasswordFileSetting
                  + (kHasCredentialStore ? std::string(" or ") + kCredentialSetting : std::string())
                  + ", or asked for at " + kPasswordTerminal + ", and this run has none (" + why + ")";
        return false;
    case AskedPassword::Refused:
        break;
    }
    problem = why;
    return false;
}

// The user to bind as, and the password: from the password file, the
// credential store (one of them, not both), or else the terminal. Every
// other setting has been read before anyone is asked.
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
    if (user == nullptr) {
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
    if (passwordFile != nullptr)
        return ReadPasswordFile(passwordFile, settings.password, problem);
    return AskedPasswordOf(user, settings.password, problem);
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
