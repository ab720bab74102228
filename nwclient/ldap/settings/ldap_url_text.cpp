/*
 * Splits a URL's text into scheme, host and DN by string searches alone. ReadLdapUrlText cuts at
 * "://", at the first '/' or '?' after it, then at the port's ':', and returns nothing when the
 * scheme is missing or the brackets or port are malformed. Unescaped decodes the host and the DN
 * only after these cuts. The port is checked by IsDecimal but not handed back.
 */
#include "nwclient/ldap/settings/ldap_url.h"

#include <algorithm>
#include <string_view>

#include "nwclient/ldap/shown_text.h"
#include "nwclient/schema.h"

namespace {

// The text with each %HH replaced by its byte; for a '%' without two hex
// digits the part is left empty, as libldap leaves it.
std::string Unescaped(std::string_view text)
{
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            bytes += text[at];
            continue;
        }
        // Both digits must lie inside the text, so a final "%4" is malformed. "%2C" gives 2 * 16 +
        // 12 = 44, a comma.
        const int high = at + 2 < text.size() ? HexDigit(text[at + 1]) : -1;
        const int low = at + 2 < text.size() ? HexDigit(text[at + 2]) : -1;
        if (high < 0 || low < 0)
            return "";
        bytes += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return bytes;
}

bool IsDecimal(std::string_view text)
{
    if (text.starts_with('-') || text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

}  // namespace

std::optional<LdapUrl> ReadLdapUrlText(const char* url)
{
    const std::string_view text(url);
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0)
        return std::nullopt;
    LdapUrl parts;
    parts.scheme = LowerCase(text.substr(0, schemeEnd));
    const std::size_t hostStart = schemeEnd + 3;
    const std::size_t hostEnd = std::min(text.find_first_of("/?", hostStart), text.size());
    std::string_view server = text.substr(hostStart, hostEnd - hostStart);
    // [address]:port or host:port
    std::string_view host = server;
    std::string_view port;
    // Brackets come first because the address holds colons itself: "[::1]:389" gives host "::1"
    // and port "389", where a search for the last ':' alone would keep the brackets.
    if (server.starts_with('[')) {
        const std::size_t close = server.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = server.substr(1, close - 1);
        // What follows the ']' counts only as a port after a ':'.
        const std::string_view rest = server.substr(close + 1);
        if (rest.starts_with(':')) {
            port = rest.substr(1);
            if (port.empty())
                return std::nullopt;
        }
    } else if (const std::size_t colon = server.rfind(':'); colon != std::string_view::npos) {
        host = server.substr(0, colon);
        port = server.substr(colon + 1);
        if (port.empty())
            return std::nullopt;
    }
    if (!port.empty() && !IsDecimal(port))
        return std::nullopt;
    // Decoding after the split keeps an escaped separator in the host: "%2Ftmp%2Fs" becomes
    // "/tmp/s" instead of ending the server part.
    parts.host = Unescaped(host);
    // A '?' straight after the server leaves the DN empty; "/o=x?cn" gives "o=x".
    if (hostEnd < text.size() && text[hostEnd] == '/') {
        const std::size_t dnEnd = std::min(text.find('?', hostEnd), text.size());
        parts.dn = Unescaped(text.substr(hostEnd + 1, dnEnd - hostEnd - 1));
    }
    return parts;
}
