// The session over libldap: the LDAP names of the server, read from its
// root DSE and its schema when the connection is made.
#include "nwclient/ldap/libldap/ldap_session_posix.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nwclient/client_status.h"
#include "nwclient/ldap/attribute_names.h"
#include "nwclient/ldap/libldap/deadline.h"
#include "nwclient/ldap/libldap/ldap_session_internal_posix.h"
#include "nwclient/ldap/ldap_status.h"
#include "nwclient/ldap/read_report.h"

namespace {

// Values of entries' attributes as libldap gives them, freed together.
class HeldValues {
public:
    HeldValues() = default;
    // Two copies would hold the same arrays, and each destructor would free them, so the class
    // cannot be copied.
    HeldValues(const HeldValues&) = delete;
    HeldValues& operator=(const HeldValues&) = delete;
    ~HeldValues()
    {
        for (berval** values : held_)
            ldap_value_free_len(values);
    }

    // The values of the entry's attribute, added to `views`.
    void Take(LDAP* ldap, LDAPMessage* entry, const char* attribute, std::vector<std::string_view>& views)
    {
        // Null when the entry lacks the attribute; nothing is then added to `views`. The views
        // point into these arrays, so they may be used only as long as this object lives.
        berval** values = ldap_get_values_len(ldap, entry, attribute);
        // Held before the views are made, so that the array is freed even if growing `views`
        // throws.
        if (values != nullptr)
            held_.push_back(values);
        for (berval** value = values; value != nullptr && *value != nullptr; ++value)
            views.emplace_back((*value)->bv_val, (*value)->bv_len);
    }

private:
    std::vector<berval**> held_;
};

}  // namespace

// Gives two answers: the returned status tells failures that must end the connect, and `result`
// holds what LDAP answered. A refusal such as noSuchObject (32) comes back as kClientSuccess with
// `result` 32, for the caller to judge. The caller frees `answer`, whatever the status.
NWStatus LdapSession::SchemaSearch(const std::string& dn, const std::string& shown, const char* filter,
                                   char** requested, LDAPMessage*& answer, int& result)
{
    answer = nullptr;
    struct timeval searchLimit = SearchLimit();
    // One second beyond the operation's bound, so that the library's own limit normally comes
    // first: with 30 s configured, the search gets 30 s and the socket is shut down after 31 s.
    const Deadline deadline(socket_, operationLimit_ + std::chrono::seconds(1));
    // Cleared because an ENOMEM or ERANGE left by an earlier call would be taken below for this
    // search's reason.
    errno = 0;
    result = ldap_search_ext_s(ldap_, dn.c_str(), LDAP_SCOPE_BASE, filter, requested, 0, nullptr, nullptr,
                               &searchLimit, 1, &answer);
    // Saved at once, as later calls may change errno.
    const int reason = errno;
    if (result == LDAP_SERVER_DOWN && reason == ENOMEM)
        return NoMemoryForTheAnswer(shown);
    if (result == LDAP_SERVER_DOWN && reason == ERANGE)
        return RefusedAnswer(shown);
    if (deadline.Expired()) {
        ReportProblem(settings_.url, SearchOf(shown) + "no answer in time");
        return kClientTransportFailure;
    }
    // As after a read's answer that could not be decoded, the connection
    // is not used again.
    if (result == LDAP_DECODING_ERROR) {
        ReportProblem(settings_.url, SearchOf(shown) + Words(result));
        return StatusOfLdapResult(result);
    }
    return kClientSuccess;
}

// Connect takes this status as its own, so a failure here leaves the session unconnected.
NWStatus LdapSession::ReadNames()
{
    // Set first, so that an early return leaves these names and not those read over an earlier
    // connection.
    names_ = RuleNames();
    // The root DSE tells eDirectory from other servers and names the
    // subschema entry. A lost connection is left to the search that
    // follows, which tells it as before.
    char subschemaSubentry[] = "subschemaSubentry";
    char supportedExtension[] = "supportedExtension";
    char supportedControl[] = "supportedControl";
    // libldap takes the names as char* without const, hence local arrays instead of literals.
    // Being operational attributes, they come only when asked for by name.
    char* rootRequested[] = {subschemaSubentry, supportedExtension, supportedControl, nullptr};
    LDAPMessage* rootAnswer = nullptr;
    int result = LDAP_SUCCESS;
    NWStatus status = SchemaSearch("", "the root DSE", kAnyEntry, rootRequested, rootAnswer, result);
    const std::unique_ptr<LDAPMessage, AnswerFree> rootKept(rootAnswer);
    // The status may still be success here: a server that denies the root DSE is used with the
    // names from RuleNames.
    if (status != kClientSuccess || result != LDAP_SUCCESS || ldap_count_entries(ldap_, rootAnswer) != 1)
        return status;
    HeldValues held;
    LDAPMessage* root = ldap_first_entry(ldap_, rootAnswer);
    std::vector<std::string_view> announced;
    held.Take(ldap_, root, supportedExtension, announced);
    held.Take(ldap_, root, supportedControl, announced);
    std::vector<std::string_view> subschemas;
    held.Take(ldap_, root, subschemaSubentry, subschemas);
    if (subschemas.empty() || subschemas.front().empty() || !IsEDirectory(announced))
        return kClientSuccess;
    // A view need not end in a null, which the search's c_str() needs.
    const std::string subschema(subschemas.front());
    char attributeTypes[] = "attributeTypes";
    char objectClasses[] = "objectClasses";
    char* schemaRequested[] = {attributeTypes, objectClasses, nullptr};
    LDAPMessage* schemaAnswer = nullptr;
    status = SchemaSearch(subschema, ServerText(subschema), "(objectClass=subschema)", schemaRequested, schemaAnswer,
                          result);
    const std::unique_ptr<LDAPMessage, AnswerFree> schemaKept(schemaAnswer);
    if (status != kClientSuccess || result != LDAP_SUCCESS || ldap_count_entries(ldap_, schemaAnswer) != 1)
        return status;
    LDAPMessage* entry = ldap_first_entry(ldap_, schemaAnswer);
    std::vector<std::string_view> types;
    held.Take(ldap_, entry, attributeTypes, types);
    std::vector<std::string_view> classes;
    held.Take(ldap_, entry, objectClasses, classes);
    // The views in `types` and `classes` are still valid here because `held` lives to the end of
    // the method.
    const std::optional<std::string> problem = TakeSchemaNames(types, classes, names_);
    if (problem) {
        ReportProblem(settings_.url, SearchOf(ServerText(subschema)) + *problem);
        return kClientRemoteFailure;
    }
    return kClientSuccess;
}
