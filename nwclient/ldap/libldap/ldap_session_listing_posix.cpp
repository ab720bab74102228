// The session over libldap: a listing from its start to its end, the
// container's base search first.
#include "nwclient/ldap/libldap/ldap_session_posix.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "nwclient/client_status.h"
#include "nwclient/ldap/libldap/deadline.h"
#include "nwclient/ldap/libldap/ldap_session_internal_posix.h"
#include "nwclient/ldap/ldap_status.h"
#include "nwclient/ldap/read_report.h"

void LdapSession::EndListing()
{
    // A search whose answers still come is left with its connection.
    if (listing_ && (listing_->id >= 0 || listing_->baseId >= 0))
        Disconnect();
    else if (listing_)
        WaitWithoutBlocking(false);
    listing_.reset();
    listedEntry_.reset();
}

NWStatus LdapSession::StartListing(const char* containerName, bool subtree, std::span<const std::size_t> attributes)
{
    EndListing();
    // A name that cannot be read (an empty one too) names no container, as
    // in a tree file: -601, not the -610 of a listed object without a name.
    const std::optional<std::string> dn = DnToList(settings_.url, containerName, settings_.baseDn);
    if (!dn)
        return kClientNoSuchEntry;
    // A connection that is gone, or not protected as it must be, is made
    // again: libldap would make a plain one on its own for the search.
    bool madeForThisListing = false;
    if (!connected_ || CheckProtection().status != kClientSuccess) {
        if (const NWStatus status = ConnectAgain())
            return status;
        madeForThisListing = true;
    }
    LdapListing& listing = listing_.emplace();
    listing.Ask(*dn, subtree, attributes);
    listing.mayAgain = !madeForThisListing;
    // The container's base search goes first, and the first page is asked
    // for once its answer has come: entries of a page that came before that
    // answer would wait in libldap's memory, where the listing holds one
    // entry at a time.
    const auto checkAndSend = [this](Taken& taken) {
        const Deadline deadline(socket_, operationLimit_ + std::chrono::seconds(1));
        NWStatus status = SendContainerSearch();
        if (status == kClientSuccess)
            status = CheckContainer(deadline, taken);
        if (status == kClientSuccess && taken != Taken::Lost)
            status = SendPage();
        return status;
    };
    for (;;) {
        Taken taken = Taken::Nothing;
        NWStatus status = checkAndSend(taken);
        if (status == kClientSuccess && taken == Taken::Lost) {
            // The server closed the connection after an earlier read: it is
            // made again, once, for this listing.
            listing.mayAgain = false;
            status = ConnectAgain();
            if (status == kClientSuccess)
                continue;
        }
        if (status != kClientSuccess)
            EndListing();
        else
            WaitWithoutBlocking(true);
        return status;
    }
}

NWStatus LdapSession::SendContainerSearch()
{
    LdapListing& listing = *listing_;
    std::string noAttribute = LDAP_NO_ATTRS;
    char* requested[] = {noAttribute.data(), nullptr};
    struct timeval limit = SearchLimit();
    std::string filter = ContainerFilter(names_);
    errno = 0;
    const int sent = ldap_search_ext(ldap_, listing.dn.c_str(), LDAP_SCOPE_BASE, filter.c_str(), requested, 0,
                                     nullptr, nullptr, &limit, 1, &listing.baseId);
    return SearchSent(sent, listing.baseId);
}

NWStatus LdapSession::CheckContainer(const Deadline& deadline, Taken& taken)
{
    LdapListing& listing = *listing_;
    taken = Taken::Nothing;
    LDAPMessage* answer = nullptr;
    struct timeval wait = SearchLimit();
    errno = 0;
    const int type = ldap_result(ldap_, listing.baseId, LDAP_MSG_ALL, &wait, &answer);
    const std::unique_ptr<LDAPMessage, AnswerFree> kept(answer);
    if (type <= 0) {
        int result = LDAP_TIMEOUT;
        if (type < 0)
            ldap_get_option(ldap_, LDAP_OPT_RESULT_CODE, &result);
        return ListingFailed(deadline.Expired(), result, taken);
    }
    listing.baseId = -1;
    listing.answered = true;
    SearchOutcome outcome;
    if (const int parsed = ldap_parse_result(ldap_, answer, &outcome.result, nullptr, nullptr, nullptr, nullptr, 0);
        parsed != LDAP_SUCCESS)
        outcome.result = parsed;
    outcome.referred = outcome.result == LDAP_REFERRAL || ldap_count_references(ldap_, answer) > 0;
    if (outcome.referred)
        outcome.referredUrls = ReferredUrls(ldap_, answer);
    else if (outcome.result == LDAP_DECODING_ERROR)
        connected_ = false;  // as after a read's answer that could not be decoded
    else if (outcome.result == LDAP_SUCCESS)
        outcome.entries = ldap_count_entries(ldap_, answer);
    std::string_view entryDn;
    if (outcome.entries == 1) {
        BerElement* reader = nullptr;
        const NWStatus gotDn = EntryDn(listing.dn, ldap_first_entry(ldap_, answer), reader, entryDn);
        const std::unique_ptr<BerElement, ReaderFree> readerKept(reader);
        if (gotDn != kClientSuccess)
            return gotDn;
    }
    return CheckListedContainer(settings_.url, listing.dn, outcome, entryDn, [this](int code) { return Words(code); });
}

NWStatus LdapSession::ListNext(LdapEntrySink entrySink, LdapValueSink sink, void* target, bool& ended)
{
    listedEntry_.reset();  // its values were the object's before
    ended = false;
    if (!listing_) {
        ended = true;
        return kClientSuccess;
    }
    // Each wait is bounded, not the listing: the reports of its objects
    // take what time they take between two calls. The bound is
    // ldap_result's own (ldap_session_waits_posix.cpp): an entry that has
    // come already costs no system call but its reads.
    for (;;) {
        Taken taken = Taken::Nothing;
        NWStatus status = TakeAnswer(entrySink, sink, target, taken);
        if (status == kClientSuccess && taken == Taken::Entry)
            return kClientSuccess;
        if (status == kClientSuccess && taken == Taken::PageEnd && listing_->cookie.empty()) {
            EndListing();
            ended = true;
            return kClientSuccess;
        }
        if (status == kClientSuccess && taken == Taken::Lost) {
            // The server closed the connection after an earlier read (an
            // idle time-out, a restart): it is made again, once, for this
            // listing.
            listing_->mayAgain = false;
            status = ConnectAgain();
            if (status == kClientSuccess)
                WaitWithoutBlocking(true);
        }
        if (status == kClientSuccess && taken != Taken::Nothing)
            status = SendPage();
        if (status != kClientSuccess) {
            EndListing();
            return status;
        }
    }
}
