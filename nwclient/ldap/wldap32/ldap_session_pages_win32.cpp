// The session over WLDAP32: a listing's pages, each asked for with the
// paged results control where this WLDAP32 can, and their answers taken one
// by one.
#include "nwclient/ldap/wldap32/ldap_session_win32.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nwclient/client_status.h"
#include "nwclient/ldap/attribute_names.h"
#include "nwclient/ldap/ldap_status.h"
#include "nwclient/ldap/read_report.h"
#include "nwclient/ldap/wldap32/bounded_call_win32.h"
#include "nwclient/ldap/wldap32/ldap_session_internal_win32.h"
#include "nwclient/ldap/wldap32/wide_text_win32.h"

bool LdapSession::Pages(LDAP* ldap)
{
    if (pages_)
        return *pages_;
    pages_ = false;
    if (!wldap32_->hasPaging)
        return false;
    // A control made with a cookie reads back as the server's answer does
    // (both are a size and a cookie): a WLDAP32 that cannot read back what
    // it made cannot read the server's cookie either.
    char made[] = "cookie";
    berval cookie{static_cast<ULONG>(sizeof made - 1), made};
    LDAPControlW* control = nullptr;
    if (wldap32_->ldap_create_page_controlW(ldap, kListingPageSize, &cookie, FALSE, &control) != LDAP_SUCCESS
        || control == nullptr)
        return false;
    LDAPControlW* controls[] = {control, nullptr};
    ULONG size = 0;
    berval* read = nullptr;
    const ULONG parsed = wldap32_->ldap_parse_page_controlW(ldap, controls, &size, &read);
    pages_ = parsed == LDAP_SUCCESS && size == kListingPageSize && read != nullptr && read->bv_len == cookie.bv_len
             && std::string_view(read->bv_val, read->bv_len) == made;
    if (read != nullptr)
        wldap32_->ber_bvfree(read);
    wldap32_->ldap_control_freeW(control);
    return *pages_;
}

NWStatus LdapSession::SendSearch(Listing& listing)
{
    struct SendJob {
        std::shared_ptr<WldapConnection> connection;
        std::wstring base;
        ULONG scope = LDAP_SCOPE_ONELEVEL;
        std::vector<std::wstring> names;
        std::wstring filter;
        bool paged = false;
        std::string cookie;
        ULONG pageSize = 0;
        ULONG timeLimit = 0;  // s
        ULONG made = LDAP_SUCCESS;    // of the page control
        ULONG result = LDAP_SUCCESS;  // of the search
        ULONG message = 0;
    };
    auto job = std::make_shared<SendJob>();
    job->connection = listing.connection;
    job->base = WideText(listing.dn);
    job->scope = listing.subtree ? LDAP_SCOPE_SUBTREE : LDAP_SCOPE_ONELEVEL;
    for (const std::string& name : LdapAttributeNames(listing.connection->names, listing.attributes))
        job->names.push_back(WideText(name));
    job->filter = WideText(ApplicationFilter(listing.connection->names));
    // No attribute at all is asked for with "1.1"; an empty list would ask for all.
    if (job->names.empty())
        job->names.push_back(L"1.1");
    job->paged = listing.paged;
    job->cookie = listing.cookie;
    job->pageSize = static_cast<ULONG>(listing.pageSize);
    job->timeLimit = static_cast<ULONG>(Timeval(operationLimit_).tv_sec);
    listing.AskedPage(listing.cookie);
    listing.cookie.clear();
    // On the bounded thread: the send may make a TLS handshake that WLDAP32
    // left to the first operation. What the search takes is the job's own.
    const Bounded sent = RunWithin(
        [job] {
            const Wldap32& wldap32 = *job->connection->wldap32;
            LDAP* ldap = job->connection->ldap;
            std::vector<wchar_t*> requested;
            for (std::wstring& name : job->names)
                requested.push_back(name.data());
            requested.push_back(nullptr);
            // The paged results control, not critical: a server that does
            // not page answers the search whole, without the control in its
            // result.
            LDAPControlW* page = nullptr;
            if (job->paged) {
                berval cookie{static_cast<ULONG>(job->cookie.size()), job->cookie.data()};
                job->made = wldap32.ldap_create_page_controlW(ldap, job->pageSize,
                                                              job->cookie.empty() ? nullptr : &cookie, FALSE, &page);
                if (job->made != LDAP_SUCCESS)
                    return;
            }
            LDAPControlW* controls[] = {page, nullptr};
            job->result = wldap32.ldap_search_extW(ldap, job->base.data(), job->scope, job->filter.data(),
                                                   requested.data(), 0, page != nullptr ? controls : nullptr, nullptr,
                                                   job->timeLimit, 0, &job->message);
            if (page != nullptr)
                wldap32.ldap_control_freeW(page);
        },
        operationLimit_ + std::chrono::seconds(1));
    if (sent != Bounded::Done)
        return WaitNotEnded(sent, listing.dn, listing.connection);
    WldapConnection& connection = *listing.connection;
    if (job->made != LDAP_SUCCESS) {
        ReportProblem(settings_.url, SearchOf(listing.dn) + Words(*wldap32_, connection.ldap, job->made));
        return StatusOfLdapResult(static_cast<int>(job->made));
    }
    if (job->result != LDAP_SUCCESS) {
        if (job->result == LDAP_SERVER_DOWN) {
            if (std::optional<NWStatus> again = SearchAgain(listing))
                return *again;
        }
        if (connection_ == listing.connection
            && (job->result == LDAP_SERVER_DOWN || !connection.certificateProblem.empty()))
            connection_ = nullptr;
        return ListingFailed(listing, job->result);
    }
    listing.searching = true;
    listing.message = job->message;
    return kClientSuccess;
}

NWStatus LdapSession::ListingFailed(const Listing& listing, ULONG result)
{
    const WldapConnection& connection = *listing.connection;
    if (!connection.certificateProblem.empty()) {
        ReportProblem(settings_.url, SearchOf(listing.dn) + FailureWords(connection, result));
        return kClientTransportFailure;
    }
    SearchOutcome outcome;
    outcome.result = static_cast<int>(result);
    return CheckSearchResult(settings_.url, listing.dn, outcome, [this, &connection](int code) {
        return Words(*wldap32_, connection.ldap, static_cast<ULONG>(code));
    });
}

NWStatus LdapSession::TakeMessage(Listing& listing, LDAPMessage*& message, ULONG& type)
{
    LDAP* ldap = listing.connection->ldap;
    // What has come already is taken without a wait, and so without a
    // thread; a wait, for what has not come yet, runs within its bound.
    message = nullptr;
    l_timeval noWait{0, 0};
    type = wldap32_->ldap_result(ldap, listing.message, LDAP_MSG_ONE, &noWait, &message);
    ULONG error = LDAP_SUCCESS;
    if (type == kResultFailed)
        error = LastResult(*wldap32_, ldap);
    if (type == 0) {
        if (message != nullptr)
            wldap32_->ldap_msgfree(message);
        message = nullptr;
        TakenResult taken;
        const Bounded waited = WaitForResult(listing.connection, listing.message, LDAP_MSG_ONE, operationLimit_, taken);
        if (waited != Bounded::Done)
            return WaitNotEnded(waited, listing.dn, listing.connection);
        type = taken.type;
        error = taken.error;
        message = taken.message;
    }
    if (type == 0 || type == kResultFailed) {
        if (message != nullptr)
            wldap32_->ldap_msgfree(message);
        message = nullptr;
        if (type == 0) {
            ReportProblem(settings_.url, SearchOf(listing.dn) + "no answer in time");
            return kClientTransportFailure;
        }
        if (error == LDAP_SERVER_DOWN) {
            if (std::optional<NWStatus> again = SearchAgain(listing)) {
                if (*again != kClientSuccess)
                    return *again;
                return TakeMessage(listing, message, type);
            }
            listing.searching = false;  // the connection is gone
            if (connection_ == listing.connection)
                connection_ = nullptr;
        }
        return ListingFailed(listing, error);
    }
    listing.answered = true;
    return kClientSuccess;
}

NWStatus LdapSession::NextEntry(Listing& listing, LDAPMessage*& entry, bool& ended)
{
    entry = nullptr;
    ended = false;
    for (;;) {
        if (!listing.searching) {
            if (listing.lastPage) {
                ended = true;
                return kClientSuccess;
            }
            if (const NWStatus status = SendSearch(listing))
                return status;
        }
        LDAPMessage* message = nullptr;
        ULONG type = 0;
        if (const NWStatus status = TakeMessage(listing, message, type))
            return status;
        if (type == static_cast<ULONG>(LDAP_RES_SEARCH_ENTRY)) {
            entry = message;
            return kClientSuccess;
        }
        LDAP* ldap = listing.connection->ldap;
        const auto words = [this, ldap](int code) { return Words(*wldap32_, ldap, static_cast<ULONG>(code)); };
        SearchOutcome outcome;
        if (type == static_cast<ULONG>(LDAP_RES_REFERRAL)) {  // a continuation reference
            outcome.referred = true;
            outcome.referredUrls = ReferredUrls(*wldap32_, ldap, message);
            wldap32_->ldap_msgfree(message);
            return CheckSearchResult(settings_.url, listing.dn, outcome, words);
        }
        if (type != static_cast<ULONG>(LDAP_RES_SEARCH_RESULT)) {
            wldap32_->ldap_msgfree(message);
            continue;  // an intermediate response, of no meaning here
        }
        listing.searching = false;
        ULONG result = LDAP_SUCCESS;
        LDAPControlW** given = nullptr;
        if (const ULONG parsed = wldap32_->ldap_parse_resultW(ldap, message, &result, nullptr, nullptr, nullptr,
                                                              listing.paged ? &given : nullptr, FALSE);
            parsed != LDAP_SUCCESS)
            result = parsed;
        outcome.result = static_cast<int>(result);
        outcome.referred = result == LDAP_REFERRAL;
        if (outcome.referred)
            outcome.referredUrls = ReferredUrls(*wldap32_, ldap, message);
        // A result without the paged results control is the last page (a
        // server that does not page: the whole listing), and so is one whose
        // control holds no value, as over libldap (Wine 8's reader of the
        // control reads through a null pointer on such a value).
        const PageControl control = ReadPageControl(ldap, given, listing.cookie);
        if (given != nullptr)
            wldap32_->ldap_controls_freeW(given);
        wldap32_->ldap_msgfree(message);
        if (listing.paged && listing.PageSizeRefused(outcome.result)) {
            listing.cookie.clear();
            continue;  // the first page asked for again, in smaller pages
        }
        if (const NWStatus status = CheckSearchResult(settings_.url, listing.dn, outcome, words))
            return status;
        if (const NWStatus status = listing.PageEnded(settings_.url, control, listing.cookie))
            return status;
        listing.lastPage = listing.cookie.empty();
        // Each page counts as an entry, so that a server that pages without
        // end meets the bound as well.
        if (!listing.measure.Take())
            return ListingTooLarge(settings_.url, listing.dn);
    }
}

PageControl LdapSession::ReadPageControl(LDAP* ldap, LDAPControlW** given, std::string& cookie) const
{
    // The control is found here, the first one as libldap finds it, so that
    // a result without it is told from one whose control WLDAP32 cannot
    // read: its reader fails alike for both.
    LDAPControlW* response = nullptr;
    for (LDAPControlW** control = given; control != nullptr && *control != nullptr && response == nullptr; ++control) {
        if ((*control)->ldctl_oid != nullptr
            && std::wstring_view((*control)->ldctl_oid) == LDAP_PAGED_RESULT_OID_STRING_W)
            response = *control;
    }
    if (response == nullptr || response->ldctl_value.bv_val == nullptr)
        return PageControl::Absent;
    LDAPControlW* alone[] = {response, nullptr};
    ULONG estimate = 0;
    berval* read = nullptr;
    const ULONG parsed = wldap32_->ldap_parse_page_controlW(ldap, alone, &estimate, &read);
    if (parsed == LDAP_SUCCESS && read != nullptr && read->bv_val != nullptr)
        cookie.assign(read->bv_val, read->bv_len);
    if (read != nullptr)
        wldap32_->ber_bvfree(read);
    return parsed == LDAP_SUCCESS ? PageControl::Read : PageControl::Unreadable;
}
