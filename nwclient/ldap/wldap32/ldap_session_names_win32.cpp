// The session over WLDAP32: the LDAP names of the server, read from its
// root DSE and its schema when the connection is made.
#include "nwclient/ldap/wldap32/ldap_session_win32.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nwclient/client_status.h"
#include "nwclient/ldap/attribute_names.h"
#include "nwclient/ldap/read_report.h"
#include "nwclient/ldap/wldap32/bounded_call_win32.h"
#include "nwclient/ldap/wldap32/ldap_session_internal_win32.h"
#include "nwclient/ldap/wldap32/wide_text_win32.h"

// Asks a newly connected server for its root DSE and, where that shows eDirectory with a subschema
// entry, reads that entry's schema into the connection's names. SchemaSearch makes one base search
// on a bounded thread and hands back the message and the LDAP result; ReadNames calls it once or
// twice and judges what came. Connect stores the connection in the session only after ReadNames
// succeeds. A search that the server answers with an error does not fail the connect: the
// connection then keeps the names it was made with.
NWStatus LdapSession::SchemaSearch(const std::shared_ptr<WldapConnection>& connection, const std::string& dn,
                                   const std::string& shown, const wchar_t* filter, std::vector<std::wstring> names,
                                   LDAPMessage*& answer, ULONG& result)
{
    struct SearchJob {
        std::shared_ptr<WldapConnection> connection;
        std::wstring base;
        std::wstring filter;
        std::vector<std::wstring> names;
        l_timeval limit{};
        ULONG result = LDAP_SUCCESS;
        LDAPMessage* answer = nullptr;
    };
    auto job = std::make_shared<SearchJob>();
    job->connection = connection;
    job->base = WideText(dn);
    job->filter = filter;
    job->names = std::move(names);
    job->limit = Timeval(operationLimit_);
    // The thread gets a second more than the search's own limit, so that WLDAP32 can report its
    // time-out itself: with the default bound of 30 s, the wait is 31 s.
    const Bounded ended = RunWithin(
        [job] {
            // The pointers lead into the job's own strings, which live as long as the thread does;
            // a null ends the list.
            std::vector<wchar_t*> requested;
            for (std::wstring& name : job->names)
                requested.push_back(name.data());
            requested.push_back(nullptr);
            job->result = job->connection->wldap32->ldap_search_ext_sW(
                job->connection->ldap, job->base.data(), LDAP_SCOPE_BASE, job->filter.data(), requested.data(), 0,
                nullptr, nullptr, &job->limit, 1, &job->answer);
        },
        operationLimit_ + std::chrono::seconds(1));
    // After a time-out the thread may still write to the job, so its fields are read only once the
    // work is done.
    if (ended != Bounded::Done)
        return WaitNotEnded(ended, shown, connection);
    answer = job->answer;
    result = job->result;
    // A TLS handshake that WLDAP32 left to the first operation ends here
    // when the certificate is refused.
    if (result != LDAP_SUCCESS && !connection->certificateProblem.empty()) {
        ReportProblem(settings_.url, SearchOf(shown) + FailureWords(*connection, result));
        return kClientTransportFailure;
    }
    return kClientSuccess;
}

NWStatus LdapSession::ReadNames(const std::shared_ptr<WldapConnection>& connection)
{
    LDAP* ldap = connection->ldap;
    // Owns the messages and value arrays that the string views below point into, so it is released
    // only on return.
    Held held;
    const auto released = [this, &held](NWStatus status) {
        Release(held);
        return status;
    };
    // The root DSE tells eDirectory from other servers and names the
    // subschema entry. A lost connection is left to the search that
    // follows, which tells it as before.
    LDAPMessage* answer = nullptr;
    ULONG result = LDAP_SUCCESS;
    if (const NWStatus status =
            SchemaSearch(connection, "", "the root DSE", L"(objectClass=*)",
                         {L"subschemaSubentry", L"supportedExtension", L"supportedControl"}, answer, result))
        return status;
    // Held before the result is judged, so that a message that came with an error is freed too.
    if (answer != nullptr)
        held.answers.push_back(answer);
    if (result != LDAP_SUCCESS || answer == nullptr || wldap32_->ldap_count_entries(ldap, answer) != 1)
        return released(kClientSuccess);
    // The values of the entry's attribute, held until the end.
    LDAPMessage* entry = wldap32_->ldap_first_entry(ldap, answer);
    // Takes `entry` by reference: once it is set to the subschema's entry below, the same lambda
    // reads from that one.
    const auto valuesOf = [&](const wchar_t* attribute, std::vector<std::string_view>& views) {
        std::wstring name = attribute;
        berval** values = wldap32_->ldap_get_values_lenW(ldap, entry, name.data());
        if (values != nullptr)
            held.values.push_back(values);
        // An attribute that the entry lacks gives a null array and so adds no views.
        for (berval** value = values; value != nullptr && *value != nullptr; ++value)
            views.emplace_back((*value)->bv_val, (*value)->bv_len);
    };
    std::vector<std::string_view> announced;
    valuesOf(L"supportedExtension", announced);
    valuesOf(L"supportedControl", announced);
    std::vector<std::string_view> subschemas;
    valuesOf(L"subschemaSubentry", subschemas);
    if (subschemas.empty() || subschemas.front().empty() || !IsEDirectory(announced))
        return released(kClientSuccess);
    const std::string subschema(subschemas.front());
    // For reports only; the search takes the DN as the server sent it.
    const std::string shown = ServerText(subschema);
    if (const NWStatus status = SchemaSearch(connection, subschema, shown, L"(objectClass=subschema)",
                                             {L"attributeTypes", L"objectClasses"}, answer, result))
        return released(status);
    if (answer != nullptr)
        held.answers.push_back(answer);
    if (result != LDAP_SUCCESS || answer == nullptr || wldap32_->ldap_count_entries(ldap, answer) != 1)
        return released(kClientSuccess);
    entry = wldap32_->ldap_first_entry(ldap, answer);
    std::vector<std::string_view> attributeTypes;
    valuesOf(L"attributeTypes", attributeTypes);
    std::vector<std::string_view> objectClasses;
    valuesOf(L"objectClasses", objectClasses);
    // Unlike a schema that could not be read, a problem found in its definitions ends the connect.
    const std::optional<std::string> problem = TakeSchemaNames(attributeTypes, objectClasses, connection->names);
    if (problem) {
        ReportProblem(settings_.url, SearchOf(shown) + *problem);
        return released(kClientRemoteFailure);
    }
    return released(kClientSuccess);
}
