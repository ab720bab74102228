/*
 * Judges what an LDAP search gave back and, where it cannot be used, writes one line to standard
 * error and returns a nonzero status. The checks build on each other: the container check uses the
 * single-entry check, which uses the result check, and the entry's DN is compared last. A listing
 * keeps its state in ListingRequest: AskedPage must run before a page's entries are taken, and
 * PageEnded after them. The set of DNs serves twice, to find an entry given twice and to tell
 * PageEnded whether the page brought anything new.
 */
#include "nwclient/ldap/read_report.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "nwclient/client_status.h"
#include "nwclient/ldap/names/distinguished_name.h"
#include "nwclient/ldap/names/dn_match.h"
#include "nwclient/ldap/ldap_library.h"
#include "nwclient/ldap/ldap_status.h"
#include "nwclient/ldap/names/nds_name.h"
#include "nwclient/ldap/shown_text.h"

void ReportProblem(const std::string& url, const std::string& words)
{
    // The texts are passed as arguments, never as the format, so a percent sign in a DN or name
    // prints as it is.
    std::fprintf(stderr, "NetWare host client: %s: %s\n", ShownText(url).c_str(), ShownText(words).c_str());
}

std::string SearchOf(const std::string& dn)
{
    return "search of " + dn + ": ";
}

std::string ServerText(std::string_view text)
{
    return ShownText(text, kShownServerText);
}

namespace {

// The DN of the name, or nothing after the line that says it cannot be read.
std::optional<std::string> Readable(const std::string& url, const char* name, std::optional<std::string> dn)
{
    // The DN is passed through unchanged, so the caller only has to test for nothing; the line is
    // already written. The name must not be null, as its first character is read here.
    if (!dn)
        ReportProblem(url, (*name != '\0' ? std::string(name) : "the empty name") + " is not a name that can be read");
    return dn;
}

}  // namespace

std::optional<std::string> DnToRead(const std::string& url, const char* objectName, const std::string& baseDn)
{
    return Readable(url, objectName, NdsNameToDn(objectName, baseDn));
}

std::optional<std::string> DnToList(const std::string& url, const char* containerName, const std::string& baseDn)
{
    return Readable(url, containerName, ContainerNameToDn(containerName, baseDn));
}

// The referral is tested before the result code, so even an answer with LDAP_SUCCESS gives
// kClientReferral when part of it points elsewhere.
NWStatus CheckSearchResult(const std::string& url, const std::string& dn, const SearchOutcome& outcome,
                           const std::function<std::string(int)>& words)
{
    // A server that refers the search elsewhere, even in part, is not followed.
    if (outcome.referred) {
        ReportProblem(url, SearchOf(dn) + "the server referred the search "
                               + (outcome.referredUrls.empty() ? "elsewhere" : "to " + ServerText(outcome.referredUrls))
                               + "; referrals are not followed");
        return kClientReferral;
    }
    if (outcome.result != LDAP_SUCCESS) {
        ReportProblem(url, SearchOf(dn) + words(outcome.result));
        return StatusOfLdapResult(outcome.result);
    }
    return kClientSuccess;
}

NWStatus CheckSearchOutcome(const std::string& url, const std::string& dn, const SearchOutcome& outcome,
                            const std::function<std::string(int)>& words)
{
    // A base search answers with one entry or none.
    if (const NWStatus status = CheckSearchResult(url, dn, outcome, words))
        return status;
    // A search can succeed and still bring no entry; it is reported in the library's words for
    // LDAP_NO_SUCH_OBJECT, as if the server had given that code.
    if (outcome.entries <= 0) {
        ReportProblem(url, SearchOf(dn) + words(LDAP_NO_SUCH_OBJECT));
        return kClientNoSuchEntry;
    }
    if (outcome.entries > 1) {
        ReportProblem(url, SearchOf(dn) + "the server answered with " + std::to_string(outcome.entries)
                               + " entries, not one");
        return kClientRemoteFailure;
    }
    return kClientSuccess;
}

namespace {

NWStatus ForeignEntry(const std::string& url, const std::string& dn, std::string_view entryDn)
{
    ReportProblem(url, SearchOf(dn) + "the server answered with the entry of " + ServerText(entryDn));
    return kClientRemoteFailure;
}

}  // namespace

NWStatus CheckEntryDn(const std::string& url, const std::string& dn, std::string_view entryDn)
{
    return SameDn(entryDn, dn) ? kClientSuccess : ForeignEntry(url, dn, entryDn);
}

// An empty but successful answer is picked out first only for its wording: CheckSearchOutcome
// would return the same kClientNoSuchEntry with the words for a missing object. The DN is compared
// only once the answer is known to hold exactly one entry.
NWStatus CheckListedContainer(const std::string& url, const std::string& dn, const SearchOutcome& outcome,
                              std::string_view entryDn, const std::function<std::string(int)>& words)
{
    // An entry that is there but not of the filter's classes gives none.
    if (outcome.result == LDAP_SUCCESS && !outcome.referred && outcome.entries == 0) {
        ReportProblem(url, SearchOf(dn) + "not a container");
        return kClientNoSuchEntry;
    }
    if (const NWStatus status = CheckSearchOutcome(url, dn, outcome, words))
        return status;
    return CheckEntryDn(url, dn, entryDn);
}

bool ListedDns::Take(const DistinguishedName& dn)
{
    // Room is made before placing, so at most half the slots are ever in use. The first call makes
    // 64 slots; with 32 held, the next call finds 2 * 33 = 66 > 64 and goes to 128.
    if (2 * (held_ + 1) > slots_.size()) {
        // Twice the room, every fingerprint placed again.
        std::vector<std::uint64_t> held(std::max<std::size_t>(64, 2 * slots_.size()), 0);
        // After the swap `held` has the old slots and slots_ the empty new ones. The count
        // restarts at 0 because Place counts each fingerprint again.
        std::swap(held, slots_);
        held_ = 0;
        for (const std::uint64_t fingerprint : held) {
            if (fingerprint != 0)
                Place(fingerprint);
        }
    }
    // Zero marks a free slot, so a fingerprint of 0 is kept as 1.
    return Place(std::max<std::uint64_t>(DnFingerprint(dn), 1));
}

// Probes from the fingerprint's low bits to the next slot, wrapping at the end. With 64 slots, 66
// and 130 both start at slot 2, so the second goes to slot 3. The mask needs a power of two, and
// the loop needs a free slot to end at; Take keeps both true. Nothing is ever removed, so the
// first free slot proves the fingerprint absent.
bool ListedDns::Place(std::uint64_t fingerprint)
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = static_cast<std::size_t>(fingerprint) & mask;; slot = (slot + 1) & mask) {
        if (slots_[slot] == fingerprint)
            return false;
        if (slots_[slot] == 0) {
            slots_[slot] = fingerprint;
            ++held_;
            return true;
        }
    }
}

NWStatus ListedEntryName(const std::string& url, const std::string& containerDn, std::string_view entryDn,
                         bool subtree, ListedDns& listed, ListedEntry& entry)
{
    return ListedEntryName(url, containerDn, ReadDn(containerDn), entryDn, subtree, listed, entry);
}

NWStatus ListedEntryName(const std::string& url, const std::string& containerDn,
                         const std::optional<DistinguishedName>& container, std::string_view entryDn, bool subtree,
                         ListedDns& listed, ListedEntry& entry)
{
    // The entry still holds what the previous call left, so each field is set anew before any
    // return.
    entry.listed = true;
    entry.name.clear();
    const bool read = ReadDnInto(entryDn, entry.dn);
    // Returns before listed.Take, so the container's own entry neither counts as progress for
    // PageEnded nor can be reported as given twice.
    if (container && read && subtree && IsSameDn(entry.dn, *container)) {
        entry.listed = false;
        return kClientSuccess;
    }
    // A container or entry DN that cannot be read ends here too, since its place in the tree
    // cannot be shown.
    if (!container || !read || !(subtree ? IsBelow(entry.dn, *container) : IsDirectlyUnder(entry.dn, *container)))
        return ForeignEntry(url, containerDn, entryDn);
    // Its second entry would be read with the values of its first.
    if (!listed.Take(entry.dn)) {
        ReportProblem(url, SearchOf(containerDn) + "the server listed " + ServerText(entryDn) + " twice");
        return kClientRemoteFailure;
    }
    // Success is still returned, so one entry without a usable name does not end the listing. It
    // is already in `listed` and counts as an entry of its page.
    if (!DnToNdsName(entry.dn, entry.name))
        ReportProblem(url, SearchOf(containerDn) + "the entry " + ServerText(entryDn)
                               + " has no NDS name that could be read");
    return kClientSuccess;
}

// With a bound of 3, three calls return true and every later one false; the count stops at the
// bound.
bool ListingMeasure::Take()
{
    if (taken_ >= bound_)
        return false;
    ++taken_;
    return true;
}

// Sets only the question. The DNs taken, the measure, the cookie and the page counters keep their
// values, so each listing needs a fresh ListingRequest.
void ListingRequest::Ask(const std::string& containerDn, bool ofSubtree, std::span<const std::size_t> asked)
{
    dn = containerDn;
    container = ReadDn(containerDn);
    subtree = ofSubtree;
    attributes.assign(asked.begin(), asked.end());
}

void ListingRequest::AskedPage(std::string_view cookie)
{
    askedCookie.assign(cookie);
    listedBeforePage = listed.Count();
}

// True is returned only after the page size has been lowered, so the caller can simply ask again.
// The size test then fails on a second refusal, which limits this to one retry.
bool ListingRequest::PageSizeRefused(int result)
{
    if (result != kAdminLimitExceeded || pageSize <= kListingSmallPageSize || !askedCookie.empty()
        || listed.Count() > 0)
        return false;
    pageSize = kListingSmallPageSize;
    return true;
}

NWStatus ListingRequest::PageEnded(const std::string& url, PageControl control, std::string_view cookie)
{
    // Taken for the last page, a control that cannot be read would end a
    // listing that may not be whole as if it were.
    if (control == PageControl::Unreadable) {
        ReportProblem(url, SearchOf(dn) + "the server's paged results control cannot be read");
        return kClientRemoteFailure;
    }
    // A page that ends the listing or brought a new entry clears the run of empty pages. The
    // cookie is therefore compared only for a page that brought nothing and asks for another.
    if (control == PageControl::Absent || cookie.empty() || listed.Count() > listedBeforePage) {
        emptyPagesInARow = 0;
        return kClientSuccess;
    }
    // The same page asked for again would be answered the same way.
    if (cookie == askedCookie) {
        ReportProblem(url, SearchOf(dn) + "the server gave a page without an entry and the cookie that it was "
                                          "asked for with");
        return kClientRemoteFailure;
    }
    // Sixteen empty pages in a row pass, as 16 > 16 is false; the seventeenth ends the listing.
    if (++emptyPagesInARow > kEmptyPagesBound) {
        ReportProblem(url, SearchOf(dn) + "the listing gives more than " + std::to_string(kEmptyPagesBound)
                               + " pages in a row without an entry, more than this client takes");
        return kClientRemoteFailure;
    }
    return kClientSuccess;
}

// The number is written out in the words, so it has to change together with kListingEntryBound.
NWStatus ListingTooLarge(const std::string& url, const std::string& containerDn)
{
    ReportProblem(url, SearchOf(containerDn) + "the listing gives more than 1,048,576 entries, more than this "
                                               "client takes");
    return kClientRemoteFailure;
}

// The 256 MiB in the words likewise has to follow kAnswerBound.
NWStatus AnswerTooLarge(const std::string& url, const std::string& dn)
{
    ReportProblem(url, SearchOf(dn) + "an answer of the server's holds more than 256 MiB, more than this client "
                                      "takes");
    return kClientRemoteFailure;
}

// The status is the same as for an answer that is too large; only the line tells the two apart.
NWStatus UnreadableAnswer(const std::string& url, const std::string& dn)
{
    ReportProblem(url, SearchOf(dn) + "an answer of the server's does not read as an LDAP message");
    return kClientRemoteFailure;
}
