// The session over libldap: the read of one object, and the DN and values
// of an entry, which a listing takes alike.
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

std::vector<char*> RequestedNames(std::vector<std::string>& names, std::string& none)
{
    std::vector<char*> requested;
    for (std::string& name : names)
        requested.push_back(name.data());
    if (requested.empty())
        requested.push_back(none.data());
    requested.push_back(nullptr);
    return requested;
}

std::string ReferredUrls(LDAP* ldap, LDAPMessage* answer)
{
    std::string urls;
    const auto take = [&urls](char** list) {
        for (char** url = list; url != nullptr && *url != nullptr; ++url) {
            if (!urls.empty())
                urls += ' ';
            urls += *url;
        }
        ldap_memvfree(reinterpret_cast<void**>(list));
    };
    for (LDAPMessage* reference = ldap_first_reference(ldap, answer); reference != nullptr;
         reference = ldap_next_reference(ldap, reference)) {
        char** list = nullptr;
        if (ldap_parse_reference(ldap, reference, &list, nullptr, 0) == LDAP_SUCCESS)
            take(list);
    }
    int result = LDAP_SUCCESS;
    char** list = nullptr;
    if (ldap_parse_result(ldap, answer, &result, nullptr, nullptr, &list, nullptr, 0) == LDAP_SUCCESS)
        take(list);
    return urls;
}

NWStatus LdapSession::Search(const std::string& dn, std::span<const std::size_t> attributes, LDAPMessage*& answer)
{
    answer = nullptr;
    // A connection that is gone, or not protected as it must be, is made
    // again: libldap would make a plain one on its own for the search.
    bool madeForThisRead = false;
    if (!connected_ || CheckProtection().status != kClientSuccess) {
        if (const NWStatus status = ConnectAgain())
            return status;
        madeForThisRead = true;
    }

    // The operation's bound, which the server is told as well, and one
    // entry at most.
    struct timeval searchLimit = SearchLimit();
    int result = LDAP_SUCCESS;
    bool expired = false;
    bool outOfMemory = false;
    bool refused = false;
    const auto search = [&] {
        // By the names of the server that the connection reached.
        std::vector<std::string> names = LdapAttributeNames(names_, attributes);
        std::string noAttribute = LDAP_NO_ATTRS;
        std::vector<char*> requested = RequestedNames(names, noAttribute);
        const Deadline deadline(socket_, operationLimit_ + std::chrono::seconds(1));
        errno = 0;
        result = ldap_search_ext_s(ldap_, dn.c_str(), LDAP_SCOPE_BASE, kAnyEntry, requested.data(), 0, nullptr,
                                   nullptr, &searchLimit, 1, &answer);
        // libldap takes an answer that it has no memory to read, or one
        // that it refuses as it comes (longer than its bound, or no
        // message), for a connection that is gone.
        outOfMemory = result == LDAP_SERVER_DOWN && errno == ENOMEM;
        refused = result == LDAP_SERVER_DOWN && errno == ERANGE;
        expired = deadline.Expired();
        if (answer != nullptr)
            readAnswers_.emplace_back(answer);
    };
    // An answer that libldap could not take ends the read, with no other try.
    const auto untaken = [&]() -> std::optional<NWStatus> {
        if (outOfMemory)
            return NoMemoryForTheAnswer(dn);
        if (!refused)
            return std::nullopt;
        connected_ = false;
        return RefusedAnswer(dn);
    };
    search();
    if (const std::optional<NWStatus> status = untaken())
        return *status;
    if (result == LDAP_SERVER_DOWN && !expired && !madeForThisRead) {
        // The server closed the connection after an earlier read (an idle
        // time-out, a restart): it is made again, once, for this read.
        answer = nullptr;
        if (const NWStatus status = ConnectAgain())
            return status;
        search();
        if (const std::optional<NWStatus> status = untaken())
            return *status;
    }
    if (expired) {
        connected_ = false;
        ReportProblem(settings_.url, SearchOf(dn) + "no answer in time");
        return kClientTransportFailure;
    }
    SearchOutcome outcome;
    outcome.result = result;
    outcome.referred = result == LDAP_REFERRAL || ldap_count_references(ldap_, answer) > 0;
    if (outcome.referred)
        outcome.referredUrls = ReferredUrls(ldap_, answer);
    else if (result == LDAP_SERVER_DOWN || result == LDAP_DECODING_ERROR) {
        // After an answer that it could not decode, libldap still counts the
        // request as in use; a further bad message of it that the connection
        // holds, read by the next search, would make libldap abort the
        // process when it frees the request. The connection is made again.
        connected_ = false;
    }
    else if (result == LDAP_SUCCESS)
        outcome.entries = ldap_count_entries(ldap_, answer);
    return CheckSearchOutcome(settings_.url, dn, outcome, [this](int code) { return Words(code); });
}

NWStatus LdapSession::Read(const char* objectName, std::span<const std::size_t> attributes, LdapValueSink sink,
                           void* object)
{
    const std::optional<std::string> dn = DnToRead(settings_.url, objectName, settings_.baseDn);
    if (!dn)
        return kClientIllegalName;
    // The last object's values are no longer asked for.
    readAnswers_.clear();
    LDAPMessage* answer = nullptr;
    if (const NWStatus status = Search(*dn, attributes, answer))
        return status;
    LDAPMessage* entry = ldap_first_entry(ldap_, answer);
    BerElement* reader = nullptr;
    std::string_view entryDn;
    const NWStatus gotDn = EntryDn(*dn, entry, reader, entryDn);
    const std::unique_ptr<BerElement, ReaderFree> readerKept(reader);
    if (gotDn != kClientSuccess)
        return gotDn;
    if (const NWStatus status = CheckEntryDn(settings_.url, *dn, entryDn))
        return status;
    return GiveValues(*dn, entry, reader, attributes, sink, object);
}

NWStatus LdapSession::EntryDn(const std::string& dn, LDAPMessage* entry, BerElement*& reader,
                              std::string_view& entryDn)
{
    berval given{};
    const int gotDn = ldap_get_dn_ber(ldap_, entry, &reader, &given);
    if (gotDn != LDAP_SUCCESS) {
        ReportProblem(settings_.url, SearchOf(dn) + Words(gotDn));
        return StatusOfLdapResult(gotDn);
    }
    entryDn = std::string_view(given.bv_len > 0 ? given.bv_val : "", given.bv_len);
    return kClientSuccess;
}

NWStatus LdapSession::GiveValues(const std::string& dn, LDAPMessage* entry, BerElement* reader,
                                 std::span<const std::size_t> attributes, LdapValueSink sink, void* object)
{
    // The values are handed out where the answer holds them, uncopied.
    for (;;) {
        berval name{};
        berval* values = nullptr;
        const int got = ldap_get_attribute_ber(ldap_, entry, reader, &name, &values);
        if (got != LDAP_SUCCESS) {
            ber_memfree(values);
            ReportProblem(settings_.url, SearchOf(dn) + Words(got));
            return StatusOfLdapResult(got);
        }
        if (name.bv_val == nullptr)
            return kClientSuccess;  // the end of the attributes
        const std::optional<std::string_view> plainName = PlainAttributeName({name.bv_val, name.bv_len});
        for (std::size_t index = 0; object != nullptr && plainName && index < attributes.size(); ++index) {
            if (!NamesAttribute(names_, attributes[index], *plainName))
                continue;
            for (const berval* value = values; value != nullptr && value->bv_val != nullptr; ++value)
                sink(object, attributes[index], value->bv_val, value->bv_len);
            break;
        }
        ber_memfree(values);
    }
}
