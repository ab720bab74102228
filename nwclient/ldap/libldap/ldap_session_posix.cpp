#include "nwclient/ldap/libldap/ldap_session_posix.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "nwclient/client_status.h"
#include "nwclient/ldap/attribute_names.h"
#include "nwclient/ldap/libldap/deadline.h"
#include "nwclient/ldap/ldap_status.h"
#include "nwclient/ldap/read_report.h"

namespace {

// The attributes' LDAP names as libldap takes them, ending in a null. No
// attribute at all is asked for with "1.1" (`none`); an empty list would ask
// for all.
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

// Where the library's configuration sets no bound of its own.
constexpr int kConnectSeconds = 10;
constexpr int kOperationSeconds = 30;

constexpr const char* kAnyEntry = "(objectClass=*)";

struct ReaderFree {
    void operator()(BerElement* reader) const { ber_free(reader, 0); }
};

// Values of entries' attributes as libldap gives them, freed together.
class HeldValues {
public:
    HeldValues() = default;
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
        berval** values = ldap_get_values_len(ldap, entry, attribute);
        if (values != nullptr)
            held_.push_back(values);
        for (berval** value = values; value != nullptr && *value != nullptr; ++value)
            views.emplace_back((*value)->bv_val, (*value)->bv_len);
    }

private:
    std::vector<berval**> held_;
};

// The URLs that the answer refers the search to: its continuation
// references' and its result's.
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

// The library's bound for a timeout option, or `seconds` after setting it.
std::chrono::milliseconds Bound(LDAP* ldap, int option, int seconds)
{
    struct timeval* configured = nullptr;
    if (ldap_get_option(ldap, option, &configured) == LDAP_OPT_SUCCESS && configured != nullptr) {
        const auto bound = std::chrono::seconds(configured->tv_sec) + std::chrono::microseconds(configured->tv_usec);
        ldap_memfree(configured);
        return std::chrono::duration_cast<std::chrono::milliseconds>(bound);
    }
    const struct timeval bound {seconds, 0};
    ldap_set_option(ldap, option, &bound);
    return std::chrono::seconds(seconds);
}

int WatchSocket(LDAP*, Sockbuf* socketBuffer, LDAPURLDesc*, struct sockaddr*, ldap_conncb* callback)
{
    int descriptor = -1;
    ber_sockbuf_ctrl(socketBuffer, LBER_SB_OPT_GET_FD, &descriptor);
    static_cast<std::atomic<int>*>(callback->lc_arg)->store(descriptor);
    return 0;
}

void ForgetSocket(LDAP*, Sockbuf*, ldap_conncb* callback)
{
    static_cast<std::atomic<int>*>(callback->lc_arg)->store(-1);
}

int WatchFraming(LDAP*, Sockbuf* socketBuffer, LDAPURLDesc*, struct sockaddr*, ldap_conncb* callback)
{
    static_cast<MessageFraming*>(callback->lc_arg)->Watch(socketBuffer);
    return 0;
}

void ForgetFraming(LDAP*, Sockbuf*, ldap_conncb*) {}

}  // namespace

LdapSession::~LdapSession()
{
    if (ldap_ != nullptr)
        ldap_unbind_ext_s(ldap_, nullptr, nullptr);
}

std::string LdapSession::Words(int result) const
{
    std::string words = ldap_err2string(result);
    char* diagnostic = nullptr;
    if (ldap_ != nullptr && ldap_get_option(ldap_, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic) == LDAP_OPT_SUCCESS
        && diagnostic != nullptr) {
        if (*diagnostic != '\0')
            words += " (" + ServerText(diagnostic) + ")";
        ldap_memfree(diagnostic);
    }
    return words;
}

std::string LdapSession::TlsWords(const TlsNotes& notes, int result) const
{
    return notes.Lines().empty() ? Words(result) : TlsFailureWords(notes.Lines());
}

NWStatus LdapSession::Connect()
{
    const char* server = settings_.serverUri.empty() ? nullptr : settings_.serverUri.c_str();
    if (const int result = ldap_initialize(&ldap_, server); result != LDAP_SUCCESS) {
        ReportProblem(settings_.url, Words(result));
        return StatusOfLdapResult(result);
    }
    const int version = LDAP_VERSION3;
    ldap_set_option(ldap_, LDAP_OPT_PROTOCOL_VERSION, &version);
    // An answer longer than the bound ends the connection once its length
    // has come, before the library takes room for it.
    Sockbuf* socketBuffer = nullptr;
    if (ldap_get_option(ldap_, LDAP_OPT_SOCKBUF, &socketBuffer) == LDAP_OPT_SUCCESS && socketBuffer != nullptr) {
        ber_len_t bound = kAnswerBound;
        ber_sockbuf_ctrl(socketBuffer, LBER_SB_OPT_SET_MAX_INCOMING, &bound);
    }
    ldap_set_option(ldap_, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    socketWatch_ = {WatchSocket, ForgetSocket, &socket_};
    ldap_set_option(ldap_, LDAP_OPT_CONNECT_CB, &socketWatch_);
    framingWatch_ = {WatchFraming, ForgetFraming, &framing_};
    ldap_set_option(ldap_, LDAP_OPT_CONNECT_CB, &framingWatch_);
    const std::chrono::milliseconds connectLimit = Bound(ldap_, LDAP_OPT_NETWORK_TIMEOUT, kConnectSeconds);
    operationLimit_ = Bound(ldap_, LDAP_OPT_TIMEOUT, kOperationSeconds);

    // The library bounds the connect and each operation, but not a TLS
    // handshake with a server that stays silent.
    const std::chrono::milliseconds limit = connectLimit + operationLimit_;
    const Deadline deadline(socket_, limit);
    const Failure failure = ProtectAndBind();
    if (failure.status == kClientSuccess) {
        connected_ = true;
        const NWStatus named = ReadNames();
        connected_ = named == kClientSuccess;
        return named;
    }
    if (deadline.Expired()) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
        ReportProblem(settings_.url, failure.doing + ": no answer within " + std::to_string(seconds) + " s");
        return kClientTransportFailure;
    }
    ReportProblem(settings_.url, failure.doing + ": " + failure.words);
    return failure.status;
}

void LdapSession::Disconnect()
{
    if (ldap_ != nullptr) {
        ldap_unbind_ext_s(ldap_, nullptr, nullptr);
        ldap_ = nullptr;
    }
    connected_ = false;
}

NWStatus LdapSession::ConnectAgain()
{
    Disconnect();
    return Connect();
}

LdapSession::Failure LdapSession::CheckProtection() const
{
    switch (settings_.transport) {
    case Transport::StartTls:
    case Transport::Tls:
        if (ldap_tls_inplace(ldap_) == 0)
            return {kClientTransportFailure, "connection", "not protected by TLS"};
        break;
    case Transport::Local: {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (socket_ < 0 || getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0
            || address.ss_family != AF_UNIX)
            return {kClientTransportFailure, "connection", "not a local socket"};
        break;
    }
    case Transport::Plain:
        break;
    }
    return {};
}

LdapSession::Failure LdapSession::ProtectAndBind()
{
    // A failed TLS set-up ends the read: there is no falling back to plain LDAP.
    switch (settings_.transport) {
    case Transport::StartTls: {
        const TlsNotes notes;
        if (const int result = ldap_start_tls_s(ldap_, nullptr, nullptr); result != LDAP_SUCCESS)
            return {kClientTransportFailure, "StartTLS", TlsWords(notes, result)};
        break;
    }
    case Transport::Tls: {
        // TLS from the start: the connect makes the handshake.
        const TlsNotes notes;
        if (const int result = ldap_connect(ldap_); result != LDAP_SUCCESS)
            return {kClientTransportFailure, "TLS connection", TlsWords(notes, result)};
        break;
    }
    case Transport::Local:
        if (const int result = ldap_connect(ldap_); result != LDAP_SUCCESS)
            return {kClientTransportFailure, "connection", Words(result)};
        break;
    case Transport::Plain:
        break;
    }
    if (Failure unprotected = CheckProtection(); unprotected.status != kClientSuccess)
        return unprotected;
    if (settings_.bindDn.empty())
        return {};
    // The password stays in its locked pages until the run ends, for a
    // connection that the server closes between two reads.
    berval credentials{static_cast<ber_len_t>(settings_.password.text().size()), settings_.password.data()};
    const int result =
        ldap_sasl_bind_s(ldap_, settings_.bindDn.c_str(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, nullptr);
    if (result != LDAP_SUCCESS)
        return {StatusOfLdapResult(result), "bind as " + settings_.bindDn, Words(result)};
    return {};
}

NWStatus LdapSession::RefusedAnswer(const std::string& dn) const
{
    if (framing_.LongestAnnounced() > kAnswerBound)
        return AnswerTooLarge(settings_.url, dn);
    return UnreadableAnswer(settings_.url, dn);
}

NWStatus LdapSession::NoMemoryForTheAnswer(const std::string& dn)
{
    connected_ = false;  // what the connection holds is not known
    ReportProblem(settings_.url, SearchOf(dn) + "not enough memory for the server's answer");
    return kClientNotEnoughMemory;
}

NWStatus LdapSession::SchemaSearch(const std::string& dn, const std::string& shown, const char* filter,
                                   char** requested, LDAPMessage*& answer, int& result)
{
    answer = nullptr;
    struct timeval searchLimit = SearchLimit();
    const Deadline deadline(socket_, operationLimit_ + std::chrono::seconds(1));
    errno = 0;
    result = ldap_search_ext_s(ldap_, dn.c_str(), LDAP_SCOPE_BASE, filter, requested, 0, nullptr, nullptr,
                               &searchLimit, 1, &answer);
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

NWStatus LdapSession::ReadNames()
{
    names_ = RuleNames();
    // The root DSE tells eDirectory from other servers and names the
    // subschema entry. A lost connection is left to the search that
    // follows, which tells it as before.
    char subschemaSubentry[] = "subschemaSubentry";
    char supportedExtension[] = "supportedExtension";
    char supportedControl[] = "supportedControl";
    char* rootRequested[] = {subschemaSubentry, supportedExtension, supportedControl, nullptr};
    LDAPMessage* rootAnswer = nullptr;
    int result = LDAP_SUCCESS;
    NWStatus status = SchemaSearch("", "the root DSE", kAnyEntry, rootRequested, rootAnswer, result);
    const std::unique_ptr<LDAPMessage, AnswerFree> rootKept(rootAnswer);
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
    const std::optional<std::string> problem = TakeSchemaNames(types, classes, names_);
    if (problem) {
        ReportProblem(settings_.url, SearchOf(ServerText(subschema)) + *problem);
        return kClientRemoteFailure;
    }
    return kClientSuccess;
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
    std::string entryDn;
    const NWStatus gotDn = EntryDn(*dn, entry, reader, entryDn);
    const std::unique_ptr<BerElement, ReaderFree> readerKept(reader);
    if (gotDn != kClientSuccess)
        return gotDn;
    if (const NWStatus status = CheckEntryDn(settings_.url, *dn, entryDn))
        return status;
    return GiveValues(*dn, entry, reader, attributes, sink, object);
}

void LdapSession::EndListing()
{
    // A search whose answers still come is left with its connection.
    if (listing_ && (listing_->id >= 0 || listing_->baseId >= 0))
        Disconnect();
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
        return ListingFailed(deadline, result, taken);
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
    std::string entryDn;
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
    // take what time they take between two calls.
    const auto bounded = [this](const auto& step) {
        const Deadline deadline(socket_, operationLimit_ + std::chrono::seconds(1));
        return step(deadline);
    };
    for (;;) {
        Taken taken = Taken::Nothing;
        NWStatus status = bounded(
            [&](const Deadline& deadline) { return TakeAnswer(deadline, entrySink, sink, target, taken); });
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
        }
        if (status == kClientSuccess && taken != Taken::Nothing)
            status = bounded([this](const Deadline&) { return SendPage(); });
        if (status != kClientSuccess) {
            EndListing();
            return status;
        }
    }
}

struct timeval LdapSession::SearchLimit() const
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(operationLimit_).count();
    return {static_cast<time_t>(std::max<decltype(seconds)>(1, seconds)), 0};
}

NWStatus LdapSession::SendPage()
{
    LdapListing& listing = *listing_;
    // The paged results control, not critical: a server that does not page
    // answers the search whole, without the control in its result.
    berval cookie{static_cast<ber_len_t>(listing.cookie.size()), listing.cookie.data()};
    LDAPControl* page = nullptr;
    if (const int made = ldap_create_page_control(ldap_, kListingPageSize, listing.cookie.empty() ? nullptr : &cookie,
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

NWStatus LdapSession::ListingFailed(const Deadline& deadline, int result, Taken& taken)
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
    if (deadline.Expired()) {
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

NWStatus LdapSession::TakeAnswer(const Deadline& deadline, LdapEntrySink entrySink, LdapValueSink sink, void* target,
                                 Taken& taken)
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
        return ListingFailed(deadline, result, taken);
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
    std::string entryDn;
    const NWStatus gotDn = EntryDn(listing.dn, entry, reader, entryDn);
    const std::unique_ptr<BerElement, ReaderFree> readerKept(reader);
    if (gotDn != kClientSuccess)
        return gotDn;
    ListedEntry listed;
    if (const NWStatus status = ListedEntryName(settings_.url, listing.dn, listing.container, entryDn,
                                                listing.subtree, listing.listed, listed))
        return status;
    if (!listing.measure.Take())
        return ListingTooLarge(settings_.url, listing.dn);
    given = listed.listed;
    if (!given)
        return kClientSuccess;
    const std::optional<std::string>& name = listed.name;
    void* object = entrySink(target, name ? name->data() : nullptr, name ? name->size() : 0);
    return GiveValues(listing.dn, entry, reader, listing.attributes, sink, object);
}

NWStatus LdapSession::EntryDn(const std::string& dn, LDAPMessage* entry, BerElement*& reader, std::string& entryDn)
{
    berval given{};
    const int gotDn = ldap_get_dn_ber(ldap_, entry, &reader, &given);
    if (gotDn != LDAP_SUCCESS) {
        ReportProblem(settings_.url, SearchOf(dn) + Words(gotDn));
        return StatusOfLdapResult(gotDn);
    }
    entryDn.assign(given.bv_val, given.bv_len);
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
