#include "nwclient/ldap/libldap/sasl_library.h"

#include <sasl/sasl.h>

namespace {

// The folders that libsasl2 looks for plugins in: none. The empty path names
// no folder (opening it fails), so nothing is listed.
int NoPluginFolder(void*, const char** path)
{
    *path = "";
    return SASL_OK;
}

// libsasl2 asks this of each plugin file before it loads it; SASL_CONTINUE
// goes on without the file.
int LoadNoPlugin(void*, const char*, sasl_verify_type_t type)
{
    return type == SASL_VRFY_PLUGIN ? SASL_CONTINUE : SASL_OK;
}

// libsasl2's record holds every callback as int (*)(); the callback's own
// type is given back by its id. void (*)() stands between, as any
// function's type.
template <typename Callback>
int (*AsSaslCallback(Callback* callback))()
{
    return reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(callback));
}

}  // namespace

// At its first use libldap starts libsasl2 (sasl_client_init with no
// callbacks), which loads every plugin of its folder (the one that SASL_PATH
// names, else /usr/lib/<triplet>/sasl2): eight on Debian 12, with libcrypto,
// libdb and more behind them, all for SASL binds, which nwclient never
// makes. libsasl2 is started once in a process; a later sasl_client_init
// only counts the call. Started here first, with callbacks that name no
// plugin folder (so SASL_PATH is not read, and no folder, the working folder
// least of all, is listed) and turn down any plugin file all the same,
// it loads none, and libldap's own start finds it started and goes on as
// ever: libldap reads its configuration as before, and its SASL settings
// (SASL_MECH, SASL_SECPROPS, ...) would shape a SASL bind as before; there
// is none. libsasl2's built-in EXTERNAL mechanism stays. libsasl2 refuses
// the mutex functions that libldap hands it once it is started and keeps
// its own no-op ones: they guard SASL connections, of which nwclient makes
// none. Should this start fail (no memory), libldap starts libsasl2 itself,
// as it always did.
void StartSaslWithoutPlugins()
{
    // libsasl2 keeps the list for the life of the process.
    static const sasl_callback_t callbacks[] = {
        {SASL_CB_GETPATH, AsSaslCallback(&NoPluginFolder), nullptr},
        {SASL_CB_VERIFYFILE, AsSaslCallback(&LoadNoPlugin), nullptr},
        {SASL_CB_LIST_END, nullptr, nullptr},
    };
    sasl_client_init(callbacks);
}
