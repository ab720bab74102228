#include "nwclient/ldap/read_report.h"

#include <cstdio>

#include "nwclient/client_status.h"
#include "nwclient/ldap/distinguished_name.h"
#include "nwclient/ldap/dn_match.h"
#include "nwclient/ldap/ldap_library.h"
#include "nwclient/ldap/ldap_status.h"
#include "nwclient/ldap/nds_name.h"
#include "nwclient/ldap/shown_text.h"

void ReportProblem(const std::string& url, const std::string& words)
{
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
    if (!dn)
        ReportProblem(url, std::string(name) + " is not a name that can be read");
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

bool ListedDns::Take(const DistinguishedName& dn)
{
    return fingerprints_.insert(DnFingerprint(dn)).second;
}

NWStatus ListedEntryName(const std::string& url, const std::string& containerDn, std::string_view entryDn,
                         bool subtree, ListedDns& listed, ListedEntry& entry)
{
    entry = {};
    const std::optional<DistinguishedName> container = ReadDn(containerDn);
    const std::optional<DistinguishedName> read = ReadDn(entryDn);
    if (container && read && subtree && IsSameDn(*read, *container)) {
        entry.listed = false;
        return kClientSuccess;
    }
    if (!container || !read || !(subtree ? IsBelow(*read, *container) : IsDirectlyUnder(*read, *container)))
        return ForeignEntry(url, containerDn, entryDn);
    // Its second entry would be read with the values of its first.
    if (!listed.Take(*read)) {
        ReportProblem(url, SearchOf(containerDn) + "the server listed " + ServerText(entryDn) + " twice");
        return kClientRemoteFailure;
    }
    entry.name = DnToNdsName(*read);
    if (!entry.name)
        ReportProblem(url, SearchOf(containerDn) + "the entry " + ServerText(entryDn)
                               + " has no NDS name that could be read");
    return kClientSuccess;
}

bool ListingMeasure::Take(std::size_t entryBytes)
{
    // held_ stays within the bound until the entry that would pass it: no
    // sum here can wrap.
    if (held_ > kListingBound || entryBytes > kListingBound - held_
        || kListingEntryCharge > kListingBound - held_ - entryBytes) {
        held_ = kListingBound + 1;
        return false;
    }
    held_ += entryBytes + kListingEntryCharge;
    return true;
}

NWStatus ListingTooLarge(const std::string& url, const std::string& containerDn)
{
    ReportProblem(url, SearchOf(containerDn) + "the listing holds more than 256 MiB of entries (their names and "
                                               "values, and 256 bytes an entry), more than this client takes");
    return kClientRemoteFailure;
}
