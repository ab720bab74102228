// WLDAP32 and CRYPT32, Windows' own LDAP client and certificate checks,
// loaded from the system folder when the first LDAP connection is made, so
// that no other run of the client loads them.
#pragma once

#include <windows.h>
#include <wincrypt.h>
#include <winldap.h>
#include <winber.h>

#include <string>

#define KAVORINE_WLDAP32_FUNCTIONS(X)                                                                              \
    X(ldap_initW) X(ldap_sslinitW) X(ldap_set_optionW) X(ldap_get_optionW) X(ldap_connect) X(ldap_start_tls_sW)   \
    X(ldap_simple_bind_sW) X(ldap_search_ext_sW) X(ldap_search_extW) X(ldap_result) X(ldap_count_entries)         \
    X(ldap_count_references)                                                                                       \
    X(ldap_first_entry) X(ldap_first_reference) X(ldap_next_reference) X(ldap_parse_referenceW)                   \
    X(ldap_parse_resultW) X(ldap_get_dnW) X(ldap_first_attributeW) X(ldap_next_attributeW)                        \
    X(ldap_get_values_lenW) X(ldap_value_free_len) X(ldap_value_freeW) X(ldap_memfreeW) X(ldap_msgfree)            \
    X(ldap_unbind) X(ldap_err2stringW) X(LdapGetLastError) X(ber_free) X(ldap_next_entry)

// Those of the paged results control, which a WLDAP32 may lack.
#define KAVORINE_WLDAP32_PAGING_FUNCTIONS(X)                                                                       \
    X(ldap_create_page_controlW) X(ldap_parse_page_controlW) X(ldap_control_freeW) X(ldap_controls_freeW)         \
    X(ber_bvfree)

#define KAVORINE_CRYPT32_FUNCTIONS(X)                                                                              \
    X(CertGetCertificateChain) X(CertVerifyCertificateChainPolicy) X(CertFreeCertificateChain)                     \
    X(CertFreeCertificateContext)

#define KAVORINE_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;

struct Wldap32 {
    KAVORINE_WLDAP32_FUNCTIONS(KAVORINE_FUNCTION_POINTER)
    // Where the library has every one of them; else all null.
    KAVORINE_WLDAP32_PAGING_FUNCTIONS(KAVORINE_FUNCTION_POINTER)
    bool hasPaging = false;
};

struct Crypt32 {
    KAVORINE_CRYPT32_FUNCTIONS(KAVORINE_FUNCTION_POINTER)
};

// The library's functions, loaded at the first call and kept for the run;
// nullptr after `problem` says why they cannot be. A WLDAP32 without the
// paged results control's functions loads without them.
const Wldap32* LoadWldap32(std::string& problem);
const Crypt32* LoadCrypt32(std::string& problem);
