// A WLDAP32 that takes the certificate check (LDAP_OPT_SERVER_CERTIFICATE)
// and never calls it, for the test of what the client does then: every
// operation succeeds without reaching any server, and a bind says on
// standard error that it was called, which the client must never let happen.
// It stands in the system folder of a Wine prefix of its own.
#include <windows.h>

#include <cstdio>

namespace {

char handle[64];  // what the client takes for a connection

}  // namespace

extern "C" {

void* ldap_initW(const wchar_t*, ULONG) { return handle; }
void* ldap_sslinitW(const wchar_t*, ULONG, int) { return handle; }
ULONG ldap_set_optionW(void*, int, const void*) { return 0; }
ULONG ldap_get_optionW(void*, int, void* value)
{
    *static_cast<void**>(value) = nullptr;
    return 0;
}
ULONG ldap_connect(void*, void*) { return 0; }
ULONG ldap_start_tls_sW(void*, ULONG*, void**, void**, void**) { return 0; }
ULONG ldap_simple_bind_sW(void*, const wchar_t*, const wchar_t*)
{
    std::fputs("stand-in WLDAP32: bind called\n", stderr);
    return 0;
}
ULONG ldap_search_ext_sW(void*, const wchar_t*, ULONG, const wchar_t*, wchar_t**, ULONG, void**, void**, void*,
                         ULONG, void** answer)
{
    *answer = nullptr;
    return 0;
}
ULONG ldap_search_extW(void*, const wchar_t*, ULONG, const wchar_t*, wchar_t**, ULONG, void**, void**, ULONG, ULONG,
                       ULONG* message)
{
    *message = 1;
    return 0;
}
// Nothing has come yet.
ULONG ldap_result(void*, ULONG, ULONG, void*, void** message)
{
    *message = nullptr;
    return 0;
}
ULONG ldap_count_entries(void*, void*) { return 0; }
ULONG ldap_count_references(void*, void*) { return 0; }
void* ldap_first_entry(void*, void*) { return nullptr; }
void* ldap_next_entry(void*, void*) { return nullptr; }
void* ldap_first_reference(void*, void*) { return nullptr; }
void* ldap_next_reference(void*, void*) { return nullptr; }
ULONG ldap_parse_referenceW(void*, void*, wchar_t*** urls)
{
    *urls = nullptr;
    return 0;
}
ULONG ldap_parse_resultW(void*, void*, ULONG*, wchar_t**, wchar_t**, wchar_t***, void***, BOOLEAN) { return 1; }
wchar_t* ldap_get_dnW(void*, void*) { return nullptr; }
wchar_t* ldap_first_attributeW(void*, void*, void**) { return nullptr; }
wchar_t* ldap_next_attributeW(void*, void*, void*) { return nullptr; }
void* ldap_get_values_lenW(void*, void*, const wchar_t*) { return nullptr; }
ULONG ldap_value_free_len(void*) { return 0; }
ULONG ldap_value_freeW(wchar_t**) { return 0; }
void ldap_memfreeW(wchar_t*) {}
ULONG ldap_msgfree(void*) { return 0; }
ULONG ldap_unbind(void*) { return 0; }
const wchar_t* ldap_err2stringW(ULONG) { return L"stand-in error"; }
ULONG LdapGetLastError() { return 0; }
void ber_free(void*, int) {}

}  // extern "C"
