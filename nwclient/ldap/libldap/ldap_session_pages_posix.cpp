// The session over libldap: a listing's pages, each asked for with the
// paged results control, and their answers taken one by one.
#include "nwclient/ldap/libldap/ldap_session_posix.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nwclient/client_status.h"
#include "nwclient/ldap/attribute_names.h"
#include "nwclient/ldap/libldap/ldap_session_internal_posix.h"
#include "nwclient/ldap/ldap_status.h"
#include "nwclient/ldap/read_report.h"

NWStatus LdapSession::SendPage()
{
    LdapListing& listing = *listing_;
    // The paged results control, not critical: a server that does not page
    // answers the search whole, without the control in its result.
    berval cookie{static_cast<ber_len_t>(listing.cookie.size()), listing.cookie.data()};
    LDAPControl* page = nullptr;
    if (const int made = ldap_create_page_control(ldap_, listing.pageSize, listing.cookie.empty() ? nullptr : &cookie,
                                                  0, &page);
        made != LDAP_SUCCESS) {
        ReportProblem(settings_.url, SearchOf(listing.dn) + Words(made));
        return StatusOfLdapResult(made);
    }
    const std::unique_ptr<LDAPControl, decltype(&ldap_control_free)> pageKept(page, ldap_control_free);
    LDAPControl* controls[] = {page, nullptr};
    listing.AskedPage(listing.cookie);
    listing.cookie.clear();

    std::vector<std::string> names = LdapAttributeNames(names_, listing.attributes);
    std::string noAttribute = LDAP_NO_ATTRS;
    std::vector<char*> requested = RequestedNames(names, noAttribute);
    const std::string filter = ApplicationFilter(names_);
    // The operation's bound, for each page.
    struct timeval limit = SearchLimit();
    const int scope = listing.subtree ? LDAP_SCOPE_SUBTREE : LDAP_SCOPE_ONELEVEL;
    errno = 0;
    const int sent = ldap_search_ext(ldap_, listing.dn.c_str(), scope, filter.c_str(), requested.data(), 0, controls,
                                     nullptr, &limit, 0, &listing.id);
    return SearchSent(sent, listing.id);
}

NWStatus LdapSession::SearchSent(int sent, int& id)
{
    if (sent == LDAP_SUCCESS)
        return kClientSuccess;
    id = -1;
    ReportProblem(settings_.url, SearchOf(listing_->dn) + Words(sent));
    if (sent == LDAP_SERVER_DOWN)
        connected_ = false;
    return StatusOfLdapResult(sent);
}

NWStatus LdapSession::ListingFailed(bool expired, int result, Taken& taken)
{
    LdapListing& listing = *listing_;
    // libldap takes an answer that it has no memory to read, or one that it
    // refuses as it comes (longer than its bound, or no message), for a
    // connection that is gone.
    const int reason = errno;
    if (result == LDAP_SERVER_DOWN && reason == ENOMEM)
        return NoMemoryForTheAnswer(listing.dn);
    if (result == LDAP_SERVER_DOWN && reason == ERANGE) {
        connected_ = false;
        return RefusedAnswer(listing.dn);
    }
    if (expired) {
        connected_ = false;
        ReportProblem(settings_.url, SearchOf(listing.dn) + "no answer in time");
        return kClientTransportFailure;
    }
    if (result == LDAP_SERVER_DOWN) {
        connected_ = false;
        listing.id = -1;
        listing.baseId = -1;
        if (listing.mayAgain && !listing.answered) {
            taken = Taken::Lost;
            return kClientSuccess;
        }
    }
    SearchOutcome outcome;
    outcome.result = result;
    return CheckSearchResult(settings_.url, listing.dn, outcome, [this](int code) { return Words(code); });
}

NWStatus LdapSession::TakeAnswer(LdapEntrySink entrySink, LdapValueSink sink, void* target, Taken& taken)
{
    LdapListing& listing = *listing_;
    taken = Taken::Nothing;
    LDAPMessage* message = nullptr;
    struct timeval wait = SearchLimit();
    errno = 0;
    const int type = ldap_result(ldap_, listing.id, LDAP_MSG_ONE, &wait, &message);
    if (type <= 0) {
        ldap_msgfree(message);
        int result = LDAP_TIMEOUT;
        if (type < 0)
            ldap_get_option(ldap_, LDAP_OPT_RESULT_CODE, &result);
        return ListingFailed(false, result, taken);
    }
    listing.answered = true;
    if (type == LDAP_RES_SEARCH_ENTRY) {
        listedEntry_.reset(message);  // its values are handed out uncopied
        bool given = false;
        if (const NWStatus status = TakeListedEntry(message, entrySink, sink, target, given))
            return status;
        taken = given ? Taken::Entry : Taken::Nothing;
        return kClientSuccess;
    }
    const std::unique_ptr<LDAPMessage, AnswerFree> kept(message);
    const auto words = [this](int code) { return Words(code); };
    SearchOutcome outcome;
    if (type == LDAP_RES_SEARCH_REFERENCE) {
        outcome.referred = true;
        outcome.referredUrls = ReferredUrls(ldap_, message);
        return CheckSearchResult(settings_.url, listing.dn, outcome, words);
    }
    if (type != LDAP_RES_SEARCH_RESULT)
        return kClientSuccess;  // an intermediate response, of no meaning here
    listing.id = -1;
    int result = LDAP_SUCCESS;
    LDAPControl** given = nullptr;
    if (const int parsed = ldap_parse_result(ldap_, message, &result, nullptr, nullptr, nullptr, &given, 0);
        parsed != LDAP_SUCCESS)
        result = parsed;
    const std::unique_ptr<LDAPControl*, decltype(&ldap_controls_free)> givenKept(given, ldap_controls_free);
    if (listing.PageSizeRefused(result)) {
        taken = Taken::PageRefused;  // its control is not read: the cookie stays empty
        return kClientSuccess;
    }
    outcome.result = result;
    outcome.referred = result == LDAP_REFERRAL;
    if (outcome.referred)
        outcome.referredUrls = ReferredUrls(ldap_, message);
    if (const NWStatus status = CheckSearchResult(settings_.url, listing.dn, outcome, words))
        return status;
    // A result without the paged results control is the last page (a
    // server that does not page: the whole listing), and so is one whose
    // control holds no value, which libldap's reader of the control takes
    // for granted (it aborts the process on a value that is not there).
    LDAPControl* response = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, given, nullptr);
    PageControl control = PageControl::Absent;
    if (response != nullptr && response->ldctl_value.bv_val != nullptr) {
        ber_int_t estimate = 0;
        berval next{};
        control = PageControl::Unreadable;
        if (ldap_parse_pageresponse_control(ldap_, response, &estimate, &next) == LDAP_SUCCESS) {
            control = PageControl::Read;
            listing.cookie.assign(next.bv_val != nullptr ? next.bv_val : "", next.bv_len);
            ber_memfree(next.bv_val);
        }
    }
    if (const NWStatus status = listing.PageEnded(settings_.url, control, listing.cookie))
        return status;
    // Each page counts as an entry, so that a server that pages without
    // end meets the bound as well.
    if (!listing.measure.Take())
        return ListingTooLarge(settings_.url, listing.dn);
    taken = Taken::PageEnd;
    return kClientSuccess;
}

NWStatus LdapSession::TakeListedEntry(LDAPMessage* entry, LdapEntrySink entrySink, LdapValueSink sink, void* target,
                                      bool& given)
{
    LdapListing& listing = *listing_;
    BerElement* reader = nullptr;
    std::string_view entryDn;
    const NWStatus gotDn = EntryDn(listing.dn, entry, reader, entryDn);
    const std::unique_ptr<BerElement, ReaderFree> readerKept(reader);
    if (gotDn != kClientSuccess)
        return gotDn;
    ListedEntry& listed = listing.given;
    if (const NWStatus status = ListedEntryName(settings_.url, listing.dn, listing.container, entryDn,
                                                listing.subtree, listing.listed, listed))
        return status;
    if (!listing.measure.Take())
        return ListingTooLarge(settings_.url, listing.dn);
    given = listed.listed;
    if (!given)
        return kClientSuccess;
    void* object = entrySink(target, listed.name.empty() ? nullptr : listed.name.data(), listed.name.size());
    return GiveValues(listing.dn, entry, reader, listing.attributes, sink, object);
}
