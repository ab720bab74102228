// The session over WLDAP32: a listing from its start to its end, the
// container's base search first.
#include "nwclient/ldap/wldap32/ldap_session_win32.h"

#include <memory>
#include <optional>
#include <string>

#include "nwclient/client_status.h"
#include "nwclient/ldap/read_report.h"
#include "nwclient/ldap/wldap32/bounded_call_win32.h"
#include "nwclient/ldap/wldap32/ldap_session_internal_win32.h"
#include "nwclient/ldap/wldap32/wide_text_win32.h"

NWStatus LdapSession::StartListing(const char* containerName, bool subtree, std::span<const std::size_t> attributes)
{
    EndListing();
    // A name that cannot be read (an empty one too) names no container, as
    // in a tree file: -601, not the -610 of a listed object without a name.
    const std::optional<std::string> dn = DnToList(settings_.url, containerName, settings_.baseDn);
    if (!dn)
        return kClientNoSuchEntry;
    bool madeForThisListing = false;
    if (connection_ == nullptr) {
        if (const NWStatus status = Connect())
            return status;
        madeForThisListing = true;
    }
    Listing& listing = listing_.emplace();
    listing.Ask(*dn, subtree, attributes);
    listing.connection = connection_;
    listing.paged = Pages(connection_->ldap);
    listing.mayAgain = !madeForThisListing;
    // The container's base search goes first, and the first page is asked
    // for once its answer has come: entries of a page that came before that
    // answer would wait in WLDAP32's memory, where the listing holds one
    // entry at a time.
    NWStatus status = SendContainerSearch(listing);
    if (status == kClientSuccess)
        status = CheckContainer(listing);
    if (status == kClientSuccess)
        status = SendSearch(listing);
    if (status != kClientSuccess)
        EndListing();
    return status;
}

NWStatus LdapSession::SendContainerSearch(Listing& listing)
{
    struct SendJob {
        std::shared_ptr<WldapConnection> connection;
        std::wstring base;
        std::wstring filter;
        ULONG timeLimit = 0;  // s
        ULONG result = LDAP_SUCCESS;
        ULONG message = 0;
    };
    auto job = std::make_shared<SendJob>();
    job->connection = listing.connection;
    job->base = WideText(listing.dn);
    job->filter = WideText(ContainerFilter(listing.connection->names));
    job->timeLimit = static_cast<ULONG>(Timeval(operationLimit_).tv_sec);
    // On the bounded thread, as the page's search: the send may make a TLS
    // handshake that WLDAP32 left to the first operation.
    const Bounded sent = RunWithin(
        [job] {
            std::wstring noAttribute = L"1.1";
            wchar_t* requested[] = {noAttribute.data(), nullptr};
            job->result = job->connection->wldap32->ldap_search_extW(
                job->connection->ldap, job->base.data(), LDAP_SCOPE_BASE, job->filter.data(), requested, 0, nullptr,
                nullptr, job->timeLimit, 1, &job->message);
        },
        operationLimit_ + std::chrono::seconds(1));
    if (sent != Bounded::Done)
        return WaitNotEnded(sent, listing.dn, listing.connection);
    if (job->result != LDAP_SUCCESS) {
        if (job->result == LDAP_SERVER_DOWN) {
            listing.checking = true;  // sent again, alone
            if (std::optional<NWStatus> again = SearchAgain(listing))
                return *again;
            listing.checking = false;
        }
        if (connection_ == listing.connection
            && (job->result == LDAP_SERVER_DOWN || !listing.connection->certificateProblem.empty()))
            connection_ = nullptr;
        return ListingFailed(listing, job->result);
    }
    listing.checking = true;
    listing.baseMessage = job->message;
    return kClientSuccess;
}

NWStatus LdapSession::CheckContainer(Listing& listing)
{
    TakenResult taken;
    const Bounded waited = WaitForResult(listing.connection, listing.baseMessage, LDAP_MSG_ALL, operationLimit_, taken);
    if (waited != Bounded::Done)
        return WaitNotEnded(waited, listing.dn, listing.connection);
    LDAP* ldap = listing.connection->ldap;
    Held answer;
    if (taken.message != nullptr)
        answer.answers.push_back(taken.message);
    const auto released = [this, &answer](NWStatus status) {
        Release(answer);
        return status;
    };
    if (taken.type == 0) {
        ReportProblem(settings_.url, SearchOf(listing.dn) + "no answer in time");
        return released(kClientTransportFailure);
    }
    if (taken.type == kResultFailed) {
        if (taken.error == LDAP_SERVER_DOWN) {
            if (std::optional<NWStatus> again = SearchAgain(listing))
                return released(*again != kClientSuccess ? *again : CheckContainer(listing));
            listing.checking = false;  // the connection is gone
            if (connection_ == listing.connection)
                connection_ = nullptr;
        }
        return released(ListingFailed(listing, taken.error));
    }
    listing.checking = false;
    listing.answered = true;
    ULONG result = LDAP_SUCCESS;
    if (const ULONG parsed =
            wldap32_->ldap_parse_resultW(ldap, taken.message, &result, nullptr, nullptr, nullptr, nullptr, FALSE);
        parsed != LDAP_SUCCESS)
        result = parsed;
    SearchOutcome outcome;
    outcome.result = static_cast<int>(result);
    outcome.referred = result == LDAP_REFERRAL || wldap32_->ldap_count_references(ldap, taken.message) > 0;
    if (outcome.referred)
        outcome.referredUrls = ReferredUrls(*wldap32_, ldap, taken.message);
    else if (result == LDAP_SUCCESS)
        outcome.entries = static_cast<int>(wldap32_->ldap_count_entries(ldap, taken.message));
    const std::string entryDn =
        outcome.entries == 1 ? EntryDn(ldap, wldap32_->ldap_first_entry(ldap, taken.message)) : "";
    const auto words = [this, ldap](int code) { return Words(*wldap32_, ldap, static_cast<ULONG>(code)); };
    return released(CheckListedContainer(settings_.url, listing.dn, outcome, entryDn, words));
}

NWStatus LdapSession::ListNext(LdapEntrySink entrySink, LdapValueSink sink, void* target, bool& ended)
{
    ended = false;
    if (!listing_) {
        ended = true;
        return kClientSuccess;
    }
    Listing& listing = *listing_;
    Release(listing.entry);
    for (;;) {
        LDAPMessage* message = nullptr;
        if (const NWStatus status = NextEntry(listing, message, ended)) {
            EndListing();
            return status;
        }
        if (ended) {
            EndListing();
            return kClientSuccess;
        }
        listing.entry.answers.push_back(message);  // its values are handed out uncopied
        LDAP* ldap = listing.connection->ldap;
        LDAPMessage* entry = wldap32_->ldap_first_entry(ldap, message);
        const std::string entryDn = EntryDn(ldap, entry);
        ListedEntry& listed = listing.given;
        NWStatus status = ListedEntryName(settings_.url, listing.dn, listing.container, entryDn, listing.subtree,
                                          listing.listed, listed);
        if (status == kClientSuccess && !listing.measure.Take())
            status = ListingTooLarge(settings_.url, listing.dn);
        if (status != kClientSuccess) {
            EndListing();
            return status;
        }
        if (!listed.listed) {
            Release(listing.entry);  // the container's own entry, passed over
            continue;
        }
        if (void* object = entrySink(target, listed.name.empty() ? nullptr : listed.name.data(), listed.name.size()))
            GiveValues(*listing.connection, entry, listing.attributes, sink, object, listing.entry);
        return kClientSuccess;
    }
}

void LdapSession::EndListing()
{
    if (!listing_)
        return;
    Release(listing_->entry);
    if ((listing_->searching || listing_->checking) && connection_ == listing_->connection)
        connection_ = nullptr;
    listing_.reset();
}

std::optional<NWStatus> LdapSession::SearchAgain(Listing& listing)
{
    if (!listing.mayAgain || listing.answered)
        return std::nullopt;
    // The server closed the connection after an earlier read (an idle
    // time-out, a restart): it is made again, once, for this listing.
    listing.mayAgain = false;
    listing.searching = false;
    if (connection_ == listing.connection)
        connection_ = nullptr;
    listing.connection = nullptr;
    if (connection_ == nullptr) {
        if (const NWStatus status = Connect())
            return status;
    }
    listing.connection = connection_;
    // Before the container's answer has come, its base search alone is
    // sent again: the first page follows that answer.
    if (listing.checking) {
        listing.checking = false;
        return SendContainerSearch(listing);
    }
    return SendSearch(listing);
}
