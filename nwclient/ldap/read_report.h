// What a read or a listing of the LDAP server reports on standard error, and
// the checks of the search's answer that decide it, the same over either LDAP
// library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "directory/client/client_operations.h"
#include "nwclient/ldap/names/distinguished_name.h"

// The one line: "NetWare host client: URL: words", every part shown with
// its control characters escaped.
void ReportProblem(const std::string& url, const std::string& words);

// "search of DN: ", which begins the words of a search that failed.
std::string SearchOf(const std::string& dn);

// Text that the server sent, as a line shows it: escaped and cut.
std::string ServerText(std::string_view text);

// The DN that the object's name stands for under the base DN; nothing
// after the line that says the name cannot be read.
std::optional<std::string> DnToRead(const std::string& url, const char* objectName, const std::string& baseDn);

// The same for the name of a container to list (ContainerNameToDn).
std::optional<std::string> DnToList(const std::string& url, const char* containerName, const std::string& baseDn);

// What a search answered.
struct SearchOutcome {
    int result = 0;            // the library's result code
    bool referred = false;     // a referral result, or a continuation reference
    std::string referredUrls;  // where to, when the server said
    int entries = 0;
};

// 0 when the search succeeded and referred nowhere else; else the status,
// after the line that says what came back (`words` gives the library's
// words for a result code).
NWStatus CheckSearchResult(const std::string& url, const std::string& dn, const SearchOutcome& outcome,
                           const std::function<std::string(int)>& words);

// 0 when the answer holds one entry and nothing else; else the status,
// after the line that says what came back (`words` gives the library's
// words for a result code).
NWStatus CheckSearchOutcome(const std::string& url, const std::string& dn, const SearchOutcome& outcome,
                            const std::function<std::string(int)>& words);

// 0 when the entry that came back is that of `dn`; else the status after
// the line.
NWStatus CheckEntryDn(const std::string& url, const std::string& dn, std::string_view entryDn);

// 0 when the answer of the base search that a listing makes of its
// container `dn` (ContainerFilter) holds the container's one entry (its DN
// `entryDn`), as a read's answer must; else the status after the line: -601
// for no entry, which is no container, as the tree file has no container
// that holds no object (`words` gives the library's words for a result
// code).
NWStatus CheckListedContainer(const std::string& url, const std::string& dn, const SearchOutcome& outcome,
                              std::string_view entryDn, const std::function<std::string(int)>& words);

// The DNs that one listing has given so far, each kept as its fingerprint
// (DnFingerprint) in a table at most half full: 16 bytes an entry at most,
// however long its DN.
class ListedDns {
public:
    // False when the listing gave a DN that SameDn finds the same before.
    bool Take(const DistinguishedName& dn);
    // How many DNs it holds.
    std::size_t Count() const { return held_; }

private:
    bool Place(std::uint64_t fingerprint);

    std::vector<std::uint64_t> slots_;  // 0: free; a power of two of them
    std::size_t held_ = 0;
};

// What a listing makes of one entry that the server gave, in the room of
// the entry before.
struct ListedEntry {
    // False for the container's own entry, which a subtree search gives too
    // where it is an Application object: it is not listed.
    bool listed = true;
    std::string name;      // its complete NDS name; empty where it has none
    DistinguishedName dn;  // its DN read
};

// What the listing of the container with that DN makes of an entry that it
// gave, `listed` holding those it gave before: 0 and the name; 0 and no name
// for an entry that has no NDS name or one that holds a control character,
// which is not listed by name (after a line that says so); 0 and not listed
// for the container's own entry in a listing of its subtree; the status
// after the line for an entry that is not directly in the container (for a
// listing of the subtree: not below it at any depth), or one that the listing
// gave before.
NWStatus ListedEntryName(const std::string& url, const std::string& containerDn, std::string_view entryDn,
                         bool subtree, ListedDns& listed, ListedEntry& entry);
// The same, with the container's DN read once for the whole listing
// (nothing where it cannot be read).
NWStatus ListedEntryName(const std::string& url, const std::string& containerDn,
                         const std::optional<DistinguishedName>& container, std::string_view entryDn, bool subtree,
                         ListedDns& listed, ListedEntry& entry);

// The page size of a paged listing, in entries, as measured against slapd:
// pages of 5,000 cost the server and the client the least. A server that
// caps its pages below it gives fewer a page (Active Directory: 1,000); one
// that refuses the size of the first page (adminLimitExceeded, as slapd's
// size.pr does) is asked again in pages of kListingSmallPageSize, the size
// that this client asked for before.
inline constexpr int kListingPageSize = 5000;
inline constexpr int kListingSmallPageSize = 500;

// LDAP's result code adminLimitExceeded, the same in both libraries.
inline constexpr int kAdminLimitExceeded = 11;

// The most entries that one listing gives, each page counted as an entry
// too: with their DNs' fingerprints, 16 MiB at most. A listing that gives
// more ends: no server streams a listing into the client without end.
inline constexpr std::size_t kListingEntryBound = std::size_t{1024} * 1024;  // 1,048,576

// The most bytes of one answer of the server's (one entry, or a search's
// result): a longer one ends the connection when its length arrives.
inline constexpr std::size_t kAnswerBound = std::size_t{256} * 1024 * 1024;  // 256 MiB

class ListingMeasure {
public:
    explicit ListingMeasure(std::size_t bound = kListingEntryBound) : bound_(bound) {}
    // Takes one entry (or page); false once the listing gave more than the
    // bound.
    bool Take();

private:
    std::size_t bound_;
    std::size_t taken_ = 0;
};

// The most pages in a row that bring no entry and yet ask for another, which
// a listing follows. A server may end a page on a bound of its own (of time,
// of entries looked at) before any entry of a sparse filter has matched, a
// few times over; one that sends more than 16 such pages in a row is taken
// to make no headway, and the page past them ends the listing.
inline constexpr std::size_t kEmptyPagesBound = 16;

// What the result of a listing's page holds of the paged results control.
enum class PageControl {
    Absent,      // no control, or one without a value: the last page
    Unreadable,  // a value that does not read as the control's
    Read,        // its cookie read: the last page where it is empty
};

// What a listing asks for and what it has given so far, the same over
// either LDAP library; each session's listing adds what it keeps of its own.
struct ListingRequest {
    std::string dn;                              // of the container
    std::optional<DistinguishedName> container;  // that DN read
    bool subtree = false;
    std::vector<std::size_t> attributes;  // asked for by the LDAP names of the connection's server
    ListedDns listed;
    ListingMeasure measure;
    // The page that comes: the cookie it was asked for with, and the
    // entries listed before it (a subtree's own container is not listed, so
    // a page that brings that entry alone brings none).
    std::string askedCookie;
    std::size_t listedBeforePage = 0;
    std::size_t emptyPagesInARow = 0;  // pages without an entry that asked for another
    int pageSize = kListingPageSize;   // of the pages it asks for
    ListedEntry given;                  // the entry that it gave last

    // Asks for the objects of the container with that DN (of its subtree),
    // with the values of these attributes.
    void Ask(const std::string& containerDn, bool ofSubtree, std::span<const std::size_t> asked);

    // The next page is asked for with this cookie (empty for the first).
    void AskedPage(std::string_view cookie);
    // The page's result came with the control so, and this cookie where it
    // was read: 0 when the listing goes on with the next page or, where the
    // cookie is empty or there is no control, ends whole. Else the status
    // after the line that says why: a control that cannot be read (what
    // follows, if anything, is not known), a page without an entry that
    // gives back the cookie it was asked for with, or the page past
    // kEmptyPagesBound in a row without an entry.
    NWStatus PageEnded(const std::string& url, PageControl control, std::string_view cookie);
    // True where the page's result is the server's refusal of the page size:
    // adminLimitExceeded for the first page, before any entry came, while
    // the listing asks for pages of more than kListingSmallPageSize. The
    // listing then asks for its first page again, in pages of that size.
    bool PageSizeRefused(int result);
};

// The line of a listing that gives more than its bound; its status.
NWStatus ListingTooLarge(const std::string& url, const std::string& containerDn);

// The line of an answer longer than kAnswerBound; its status.
NWStatus AnswerTooLarge(const std::string& url, const std::string& dn);

// The line of an answer that does not read as an LDAP message (its length
// or tag cannot be read, or it is shorter than any message); its status.
NWStatus UnreadableAnswer(const std::string& url, const std::string& dn);
