// The session over WLDAP32: the read of one object, and the DN and values
// of an entry, which a listing takes alike.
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

// Reads one object with a base search and hands its values to the caller's sink. Read frees what
// the last read held, then Search runs on the bounded thread, reconnecting once if the server has
// gone, and GiveValues walks the entry it brought. The answers and value arrays go into a Held,
// here lastRead_, so what the sink was given stays valid until the next Read releases it or the
// session ends. Search may replace connection_, so a handle taken before it must not be used after
// it.
std::string ReferredUrls(const Wldap32& wldap32, LDAP* ldap, LDAPMessage* answer)
{
    std::string urls;
    // Appends a list's URLs, parted by spaces, and frees the list: "a" and "b" from a reference
    // and "c" from the result give "a b c".
    const auto take = [&urls, &wldap32](wchar_t** list) {
        for (wchar_t** url = list; url != nullptr && *url != nullptr; ++url)
            urls += (urls.empty() ? "" : " ") + Utf8Text(*url);
        if (list != nullptr)
            wldap32.ldap_value_freeW(list);
    };
    for (LDAPMessage* reference = wldap32.ldap_first_reference(ldap, answer); reference != nullptr;
         reference = wldap32.ldap_next_reference(ldap, reference)) {
        wchar_t** list = nullptr;
        if (wldap32.ldap_parse_referenceW(ldap, reference, &list) == LDAP_SUCCESS)
            take(list);
    }
    // FALSE keeps the parse from freeing the answer, which its owner still has to free.
    ULONG result = LDAP_SUCCESS;
    wchar_t** list = nullptr;
    if (answer != nullptr
        && wldap32.ldap_parse_resultW(ldap, answer, &result, nullptr, nullptr, &list, nullptr, FALSE) == LDAP_SUCCESS)
        take(list);
    return urls;
}

// Frees what is held and empties it, so that a second call finds nothing to free. Without wldap32_
// nothing can have been held.
void LdapSession::Release(Held& held)
{
    if (wldap32_ != nullptr) {
        for (berval** values : held.values)
            wldap32_->ldap_value_free_len(values);
        for (LDAPMessage* answer : held.answers)
            wldap32_->ldap_msgfree(answer);
    }
    held = {};
}

// The answer is only lent to the caller: keptIn owns it, on a failure too, so the caller must
// release keptIn whatever the status.
NWStatus LdapSession::Search(const std::string& dn, std::span<const std::size_t> attributes, LDAPMessage*& answer,
                             Held& keptIn)
{
    answer = nullptr;
    // A connection made just now is not made again when it fails: a read connects once at most.
    bool madeForThisRead = false;
    if (connection_ == nullptr) {
        if (const NWStatus status = Connect())
            return status;
        madeForThisRead = true;
    }

    // Shared with the thread, which may still be using all of this after the wait for it has timed
    // out and Search has returned.
    struct SearchJob {
        std::shared_ptr<WldapConnection> connection;
        std::wstring base;
        std::vector<std::wstring> names;
        l_timeval limit{};
        ULONG result = LDAP_SUCCESS;
        LDAPMessage* answer = nullptr;
    };
    auto job = std::make_shared<SearchJob>();
    job->base = WideText(dn);
    job->limit = Timeval(operationLimit_);
    // The search on the connection, on the bounded thread, by the names of
    // its server; the job is used again only after its thread has ended.
    const auto searchWithin = [this, &job, attributes] {
        // Taken anew at each run: before the second one, Connect has replaced connection_ and read
        // the names of the server again.
        job->connection = connection_;
        job->names.clear();
        for (const std::string& name : LdapAttributeNames(connection_->names, attributes))
            job->names.push_back(WideText(name));
        // No attribute at all is asked for with "1.1"; an empty list would ask for all.
        if (job->names.empty())
            job->names.push_back(L"1.1");
        // The first run's answer belongs to keptIn by now; left here, it could be pushed, and
        // freed, twice.
        job->result = LDAP_SUCCESS;
        job->answer = nullptr;
        // The thread gets a second more than WLDAP32, so that WLDAP32's own time-out can come
        // first: 30 s and 31 s by default.
        return RunWithin(
            [job] {
                std::vector<wchar_t*> requested;
                for (std::wstring& name : job->names)
                    requested.push_back(name.data());
                // The null ends the list; the pointers before it point into job->names, which must
                // not change while the thread runs.
                requested.push_back(nullptr);
                // One entry at most.
                std::wstring filter = L"(objectClass=*)";
                const Wldap32& wldap32 = *job->connection->wldap32;
                job->result = wldap32.ldap_search_ext_sW(job->connection->ldap, job->base.data(), LDAP_SCOPE_BASE,
                                                         filter.data(), requested.data(), 0, nullptr, nullptr,
                                                         &job->limit, 1, &job->answer);
            },
            operationLimit_ + std::chrono::seconds(1));
    };
    Bounded ended = searchWithin();
    // The job's result may be read only after Done: until then the thread may still write it.
    if (ended == Bounded::Done && job->result == LDAP_SERVER_DOWN && !madeForThisRead) {
        // The server closed the connection after an earlier read (an idle
        // time-out, a restart): it is made again, once, for this read.
        if (job->answer != nullptr)
            keptIn.answers.push_back(job->answer);
        // Connect sets connection_ only when it succeeds; cleared here, a failure leaves none, and
        // the next read connects anew.
        connection_ = nullptr;
        if (const NWStatus status = Connect())
            return status;
        ended = searchWithin();
    }
    if (ended != Bounded::Done)
        return WaitNotEnded(ended, dn, connection_);
    // Taken only now, since the second run may have used another handle.
    LDAP* ldap = connection_->ldap;
    if (job->answer != nullptr)
        keptIn.answers.push_back(job->answer);
    answer = job->answer;
    // A TLS handshake that WLDAP32 left to the first operation ends there
    // when the certificate is refused.
    if (job->result != LDAP_SUCCESS && !connection_->certificateProblem.empty()) {
        ReportProblem(settings_.url, SearchOf(dn) + FailureWords(*connection_, job->result));
        connection_ = nullptr;
        return kClientTransportFailure;
    }
    const int result = static_cast<int>(job->result);
    SearchOutcome outcome;
    outcome.result = result;
    // A referral comes either as the result code or as continuation references inside an answer,
    // even one whose result is success. Entries are counted only when there is neither.
    outcome.referred = result == LDAP_REFERRAL
                       || (job->answer != nullptr && wldap32_->ldap_count_references(ldap, job->answer) > 0);
    if (outcome.referred)
        outcome.referredUrls = ReferredUrls(*wldap32_, ldap, job->answer);
    else if (result == LDAP_SUCCESS)
        outcome.entries = static_cast<int>(wldap32_->ldap_count_entries(ldap, job->answer));
    const auto words = [this, ldap](int code) { return Words(*wldap32_, ldap, static_cast<ULONG>(code)); };
    const NWStatus status = CheckSearchOutcome(settings_.url, dn, outcome, words);
    // The next Search then connects anew instead of meeting the lost connection.
    if (result == LDAP_SERVER_DOWN)
        connection_ = nullptr;
    return status;
}

// A name that gives no DN returns before Release, so the last read's values stay valid; past that
// point they are gone even if this read fails.
NWStatus LdapSession::Read(const char* objectName, std::span<const std::size_t> attributes, LdapValueSink sink,
                           void* object)
{
    const std::optional<std::string> dn = DnToRead(settings_.url, objectName, settings_.baseDn);
    if (!dn)
        return kClientIllegalName;
    LDAPMessage* answer = nullptr;
    // The last object's values are no longer asked for.
    Release(lastRead_);
    if (const NWStatus status = Search(*dn, attributes, answer, lastRead_))
        return status;
    LDAP* ldap = connection_->ldap;
    // The entry's DN is checked against the one asked for before the sink gets any value.
    LDAPMessage* entry = wldap32_->ldap_first_entry(ldap, answer);
    if (const NWStatus status = CheckEntryDn(settings_.url, *dn, EntryDn(ldap, entry)))
        return status;
    GiveValues(*connection_, entry, attributes, sink, object, lastRead_);
    return kClientSuccess;
}

// Copies the DN out of WLDAP32's memory and frees that, so the result outlives the entry.
std::string LdapSession::EntryDn(LDAP* ldap, LDAPMessage* entry) const
{
    wchar_t* entryDn = entry != nullptr ? wldap32_->ldap_get_dnW(ldap, entry) : nullptr;
    std::string entryName = Utf8Text(entryDn);
    if (entryDn != nullptr)
        wldap32_->ldap_memfreeW(entryDn);
    return entryName;
}

// Calls the sink once for each value, in the order of the entry's attributes, with the element of
// `attributes` that matched and not its position: for {4, 9}, an attribute matching 9 with three
// values gives three calls with 9. Values go with their length, as they may hold zero bytes.
void LdapSession::GiveValues(const WldapConnection& connection, LDAPMessage* entry,
                             std::span<const std::size_t> attributes, LdapValueSink sink, void* object, Held& keptIn)
{
    LDAP* ldap = connection.ldap;
    // The values are handed out where WLDAP32 holds them, uncopied.
    BerElement* reader = nullptr;
    for (wchar_t* name = wldap32_->ldap_first_attributeW(ldap, entry, &reader); name != nullptr;
         name = wldap32_->ldap_next_attributeW(ldap, entry, reader)) {
        const std::string given = Utf8Text(name);
        // A view owns no text, so `given` stays alive beside it. A name without a plain form is
        // passed over.
        const std::optional<std::string_view> plainName = PlainAttributeName(given);
        for (std::size_t index = 0; plainName && index < attributes.size(); ++index) {
            if (!NamesAttribute(connection.names, attributes[index], *plainName))
                continue;
            berval** values = wldap32_->ldap_get_values_lenW(ldap, entry, name);
            if (values != nullptr) {
                keptIn.values.push_back(values);
                for (berval** value = values; *value != nullptr; ++value)
                    sink(object, attributes[index], (*value)->bv_val, (*value)->bv_len);
            }
            // The first match takes the values; later elements are not tried for this attribute.
            break;
        }
        wldap32_->ldap_memfreeW(name);
    }
    // The 0 leaves the buffer alone: it belongs to the message, which keptIn frees.
    if (reader != nullptr)
        wldap32_->ber_free(reader, 0);
}
