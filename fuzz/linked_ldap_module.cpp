// The LDAP source of the fuzz targets that run nwclient over LDAP: the
// module's record linked into the target, in place of the module file that
// the program loads (nwclient/ldap/ldap_source_posix.cpp), so that the
// fuzzer sees the module's code. The rest of the way, from NWCallsInit to the
// session, is the program's own.
#include "nwclient/ldap/ldap_module.h"
#include "nwclient/ldap/ldap_object_source.h"
#include "nwclient/object_source.h"

std::unique_ptr<ObjectSource> OpenLdapSource(const char* url)
{
    return MakeLdapSource(kavorine_ldap_module, url);
}
