// The system's side of the LDAP settings on Linux: libldap's configuration
// and a password file of the user's own, for the user's eyes only.
#include <fcntl.h>
#include <ldap.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "nwclient/ldap/ldap_module.h"
#include "nwclient/ldap/settings/library_configuration.h"
#include "nwclient/ldap/libldap/sasl_library.h"
#include "nwclient/regular_file.h"
#include "nwclient/ldap/settings/system_settings.h"

namespace {

// Refuses a password file that is not a regular file of the user who runs
// the program (or root's) that only its owner may read or change.
// Of a regular file (OpenRegularFile opens no other).
bool IsPrivateFile(const struct stat& file, const std::string& where, std::string& problem)
{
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

}  // namespace

bool PrepareLdapLibrary(std::string& problem)
{
    StartSaslWithoutPlugins();
    return ReadLibraryConfiguration(problem);
}

// For a URL without a server, the servers that the library's configuration
// names (URI, LDAPURI) decide the protection. libldap moves on along the list
// from a server that it cannot reach, or whose certificate it refuses, to the
// next: so they must all be protected alike.
bool ChooseServers(LdapSettings& settings, std::string& problem)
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

int OpenPrivateFile(const char* path, const std::string& where, std::string& problem)
{
    const int descriptor = OpenRegularFile(path, problem);
    if (descriptor == -1) {
        problem = where + problem;
        return -1;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        problem = where + "cannot open: " + strerror(errno);
        close(descriptor);
        return -1;
    }
    if (!IsPrivateFile(status, where, problem)) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}
