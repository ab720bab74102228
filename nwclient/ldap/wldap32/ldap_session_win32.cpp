#include "nwclient/ldap/wldap32/ldap_session_win32.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "nwclient/client_status.h"
#include "nwclient/ldap/attribute_names.h"
#include "nwclient/ldap/wldap32/bounded_call_win32.h"
#include "nwclient/ldap/wldap32/certificate_check_win32.h"
#include "nwclient/ldap/ldap_status.h"
#include "nwclient/ldap/read_report.h"
#include "nwclient/ldap/settings/secret.h"
#include "nwclient/ldap/wldap32/wide_text_win32.h"

// One connection and what its calls share with the thread that makes them.
// A thread whose time was up keeps it alive on its own.
struct WldapConnection {
    const Wldap32* wldap32 = nullptr;
    const Crypt32* crypt32 = nullptr;  // where the certificate is checked
    LDAP* ldap = nullptr;
    std::wstring host;
    std::string certificateProblem;  // why the check refused the certificate
    // Set by the check alone, when it accepted this connection's certificate:
    // a checked connection carries nothing before then.
    std::atomic<bool> certificateAccepted{false};
    std::string bindDoing;  // "bind as DN", the bind's step
    std::atomic<const char*> doing{"connection"};
    LdapNames names = RuleNames();  // of the server that it reached

    ~WldapConnection();
};

namespace {

// The bounds of libldap on Linux, and its settings of the environment.
constexpr int kConnectSeconds = 10;
constexpr int kOperationSeconds = 30;

std::chrono::milliseconds BoundSetting(const char* name, int seconds)
{
    const char* value = std::getenv(name);
    int given = 0;
    if (value != nullptr) {
        const std::string_view text(value);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), given);
        if (error == std::errc{} && end == text.data() + text.size() && given > 0)
            seconds = given;
    }
    return std::chrono::seconds(seconds);
}

l_timeval Timeval(std::chrono::milliseconds bound)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(bound).count();
    return {static_cast<LONG>(seconds > 0 ? seconds : 1), 0};
}

// The connections whose certificates the callback checks, which it knows
// by their LDAP handle alone: each one from before it connects until it goes
// (WLDAP32 may make the handshake at the first operation).
SRWLOCK checkedLock = SRWLOCK_INIT;
std::vector<WldapConnection*> checkedConnections;

void StartCheck(WldapConnection* connection)
{
    AcquireSRWLockExclusive(&checkedLock);
    checkedConnections.push_back(connection);
    ReleaseSRWLockExclusive(&checkedLock);
}

void EndCheck(WldapConnection* connection)
{
    AcquireSRWLockExclusive(&checkedLock);
    std::erase(checkedConnections, connection);
    ReleaseSRWLockExclusive(&checkedLock);
}

// Set when the check was called for a connection that it does not know.
std::atomic<bool> unknownConnectionChecked{false};

// WLDAP32 declares the certificate as a PCCERT_CONTEXT and passes a
// pointer to one; the callback frees the certificate on every return.
BOOLEAN LDAPAPI VerifyServerCertificate(PLDAP ldap, PCCERT_CONTEXT* serverCertificate)
{
    if (serverCertificate == nullptr || *serverCertificate == nullptr)
        return FALSE;
    const PCCERT_CONTEXT certificate = *serverCertificate;
    WldapConnection* connection = nullptr;
    AcquireSRWLockShared(&checkedLock);
    for (WldapConnection* checked : checkedConnections) {
        if (checked->ldap == ldap)
            connection = checked;
    }
    ReleaseSRWLockShared(&checkedLock);
    if (connection == nullptr || connection->crypt32 == nullptr) {
        // Not a connection of this client's: nothing can check it. CRYPT32
        // was loaded before any connection set the check.
        unknownConnectionChecked = true;
        std::string problem;
        if (const Crypt32* crypt32 = LoadCrypt32(problem))
            crypt32->CertFreeCertificateContext(certificate);
        return FALSE;
    }
    const std::optional<std::string> problem = CertificateProblem(*connection->crypt32, certificate, connection->host);
    connection->crypt32->CertFreeCertificateContext(certificate);
    if (problem)
        connection->certificateProblem = *problem;
    else
        connection->certificateAccepted = true;
    return problem ? FALSE : TRUE;
}

// WLDAP32's words for the result, with the server's own where it gave any.
std::string Words(const Wldap32& wldap32, LDAP* ldap, ULONG result)
{
    std::string words = Utf8Text(wldap32.ldap_err2stringW(result));
    if (words.empty())
        words = "LDAP error " + std::to_string(result);
    wchar_t* diagnostic = nullptr;
    if (ldap != nullptr && wldap32.ldap_get_optionW(ldap, LDAP_OPT_SERVER_ERROR, &diagnostic) == LDAP_SUCCESS
        && diagnostic != nullptr) {
        if (*diagnostic != L'\0')
            words += " (" + ServerText(Utf8Text(diagnostic)) + ")";
        wldap32.ldap_memfreeW(diagnostic);
    }
    return words;
}

// What a failed step of a connection whose certificate may have been
// checked reports: the check's words where it refused the certificate, else
// WLDAP32's.
std::string FailureWords(const WldapConnection& connection, ULONG result)
{
    if (!connection.certificateProblem.empty())
        return connection.certificateProblem;
    if (connection.crypt32 != nullptr && unknownConnectionChecked)
        return "the server's certificate was refused: the check was called for a connection that it does not know";
    return Words(*connection.wldap32, connection.ldap, result);
}

// What a step of the connection set-up that failed reports.
struct Failure {
    NWStatus status = 0;
    std::string doing;
    std::string words;
};

struct ConnectJob {
    std::shared_ptr<WldapConnection> connection;
    Transport transport = Transport::StartTls;
    unsigned port = 0;
    std::wstring bindDn;
    Secret password;  // UTF-16, wiped once the bind is done
    l_timeval connectLimit{};
    Failure failure;
};

// The connection set-up, on the bounded thread: TLS (the certificate
// checked, unless the user chose otherwise), then the bind.
void SetUp(ConnectJob& job)
{
    WldapConnection& connection = *job.connection;
    const Wldap32& wldap32 = *connection.wldap32;
    const ULONG port = job.port != 0 ? job.port : (job.transport == Transport::Tls ? LDAP_SSL_PORT : LDAP_PORT);
    connection.ldap = job.transport == Transport::Tls
                          ? wldap32.ldap_sslinitW(connection.host.data(), port, 1)
                          : wldap32.ldap_initW(connection.host.data(), port);
    if (connection.ldap == nullptr) {
        job.failure = {kClientTransportFailure, "connection", Words(wldap32, nullptr, wldap32.LdapGetLastError())};
        return;
    }
    LDAP* ldap = connection.ldap;
    const ULONG version = LDAP_VERSION3;
    wldap32.ldap_set_optionW(ldap, LDAP_OPT_PROTOCOL_VERSION, &version);
    wldap32.ldap_set_optionW(ldap, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    // A connection that is lost is made again by the session, which checks
    // its protection, never by WLDAP32 on its own.
    wldap32.ldap_set_optionW(ldap, LDAP_OPT_AUTO_RECONNECT, LDAP_OPT_OFF);
    // The host is a host name or address, never a domain to look up.
    wldap32.ldap_set_optionW(ldap, LDAP_OPT_AREC_EXCLUSIVE, LDAP_OPT_ON);
    const bool checked = connection.crypt32 != nullptr;  // loaded for a TLS connection whose certificate is checked
    const char* const tlsStep = job.transport == Transport::Tls ? "TLS connection" : "StartTLS";
    if (checked) {
        BOOLEAN(LDAPAPI * verify)(PLDAP, PCCERT_CONTEXT*) = VerifyServerCertificate;
        if (wldap32.ldap_set_optionW(ldap, LDAP_OPT_SERVER_CERTIFICATE, reinterpret_cast<void*>(verify))
            != LDAP_SUCCESS) {
            job.failure = {kClientTransportFailure, tlsStep,
                           "this system cannot check the server's certificate (its LDAP client takes no "
                           "certificate check), so TLS is refused"};
            return;
        }
    }
    if (job.transport == Transport::StartTls) {
        // StartTLS connects on its own: a WLDAP32 may refuse it on a handle
        // that ldap_connect has connected already (Wine's does).
        connection.doing = "StartTLS";
        ULONG serverResult = 0;
        if (const ULONG result = wldap32.ldap_start_tls_sW(ldap, &serverResult, nullptr, nullptr, nullptr);
            result != LDAP_SUCCESS) {
            job.failure = {kClientTransportFailure, "StartTLS", FailureWords(connection, result)};
            return;
        }
    } else {
        connection.doing = job.transport == Transport::Tls ? "TLS connection" : "connection";
        if (const ULONG result = wldap32.ldap_connect(ldap, &job.connectLimit); result != LDAP_SUCCESS) {
            job.failure = {kClientTransportFailure, connection.doing.load(), FailureWords(connection, result)};
            return;
        }
    }
    if (checked && !connection.certificateAccepted) {
        // A WLDAP32 may leave the handshake to the next operation (Wine's
        // does after StartTLS): that one is a read of the root DSE, which
        // carries no secret.
        connection.doing = tlsStep;
        std::wstring noBase;
        std::wstring filter = L"(objectClass=*)";
        std::wstring noAttribute = L"1.1";
        wchar_t* requested[] = {noAttribute.data(), nullptr};
        LDAPMessage* answer = nullptr;
        const ULONG result = wldap32.ldap_search_ext_sW(ldap, noBase.data(), LDAP_SCOPE_BASE, filter.data(),
                                                        requested, 0, nullptr, nullptr, &job.connectLimit, 1, &answer);
        if (answer != nullptr)
            wldap32.ldap_msgfree(answer);
        if (!connection.certificateAccepted) {
            job.failure = {kClientTransportFailure, tlsStep,
                           result != LDAP_SUCCESS
                               ? FailureWords(connection, result)
                               : "the server's certificate was not checked: this system's LDAP client took the "
                                 "check but never called it, so the connection is not used"};
            return;
        }
    }
    if (job.bindDn.empty())
        return;
    connection.doing = connection.bindDoing.c_str();
    const ULONG result = wldap32.ldap_simple_bind_sW(ldap, job.bindDn.data(),
                                                     reinterpret_cast<wchar_t*>(job.password.data()));
    job.password.Wipe();
    if (result != LDAP_SUCCESS)
        job.failure = {StatusOfLdapResult(static_cast<int>(result)), connection.bindDoing,
                       Words(wldap32, ldap, result)};
}

// The connection's last result code (LDAP_OPT_ERROR_NUMBER), after a call
// that failed without one. Wine's WLDAP32 gives libldap's own codes of the
// client's failures there, -1 (the server down) to -17, which Windows' are
// in the same order from 0x51 on.
ULONG LastResult(const Wldap32& wldap32, LDAP* ldap)
{
    ULONG result = LDAP_SUCCESS;
    if (wldap32.ldap_get_optionW(ldap, LDAP_OPT_ERROR_NUMBER, &result) != LDAP_SUCCESS)
        return LDAP_LOCAL_ERROR;
    const auto code = static_cast<LONG>(result);
    if (code >= -17 && code <= -1)
        return static_cast<ULONG>(LDAP_OTHER - code);
    if (result == LDAP_SUCCESS)
        return LDAP_LOCAL_ERROR;  // a failure that names no code is WLDAP32's own
    return result;
}

// What ldap_result gave back: the answer's type (0 for none in time,
// kResultFailed for a failure), the connection's result code after a
// failure, and the message.
constexpr ULONG kResultFailed = static_cast<ULONG>(-1);
struct TakenResult {
    ULONG type = 0;
    ULONG error = LDAP_SUCCESS;
    LDAPMessage* message = nullptr;
};

// Waits for the answer to the message `id` on the connection (all of it, or
// its next message: `all`) within `limit`, on the bounded thread, which is
// given a second more; what came is in `taken` where the wait ended. The
// thread keeps the connection while it waits.
Bounded WaitForResult(const std::shared_ptr<WldapConnection>& connection, ULONG id, ULONG all,
                      std::chrono::milliseconds limit, TakenResult& taken)
{
    struct TakeJob {
        std::shared_ptr<WldapConnection> connection;
        ULONG id = 0;
        ULONG all = LDAP_MSG_ONE;
        l_timeval limit{};
        TakenResult taken;
    };
    auto job = std::make_shared<TakeJob>();
    job->connection = connection;
    job->id = id;
    job->all = all;
    job->limit = Timeval(limit);
    const Bounded waited = RunWithin(
        [job] {
            const Wldap32& wldap32 = *job->connection->wldap32;
            job->taken.type =
                wldap32.ldap_result(job->connection->ldap, job->id, job->all, &job->limit, &job->taken.message);
            if (job->taken.type == kResultFailed)
                job->taken.error = LastResult(wldap32, job->connection->ldap);
        },
        limit + std::chrono::seconds(1));
    if (waited == Bounded::Done)
        taken = job->taken;
    return waited;
}

// The URLs that the answer refers the search to: its continuation
// references' and its result's.
std::string ReferredUrls(const Wldap32& wldap32, LDAP* ldap, LDAPMessage* answer)
{
    std::string urls;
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
    ULONG result = LDAP_SUCCESS;
    wchar_t** list = nullptr;
    if (answer != nullptr
        && wldap32.ldap_parse_resultW(ldap, answer, &result, nullptr, nullptr, &list, nullptr, FALSE) == LDAP_SUCCESS)
        take(list);
    return urls;
}

}  // namespace

WldapConnection::~WldapConnection()
{
    EndCheck(this);
    if (ldap != nullptr)
        wldap32->ldap_unbind(ldap);
}

LdapSession::~LdapSession()
{
    EndListing();
    Release(lastRead_);
}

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

NWStatus LdapSession::WaitNotEnded(Bounded ended, const std::string& dn,
                                   const std::shared_ptr<WldapConnection>& used)
{
    if (connection_ == used)
        connection_ = nullptr;  // the thread keeps it, and frees it should it ever end
    ReportProblem(settings_.url, SearchOf(dn) + (ended == Bounded::TimeUp ? "no answer in time"
                                                                          : "no thread can be started to bound its wait"));
    return kClientTransportFailure;
}

NWStatus LdapSession::Connect()
{
    std::string problem;
    if (wldap32_ == nullptr && (wldap32_ = LoadWldap32(problem)) == nullptr) {
        ReportProblem(settings_.url, problem);
        return kClientTransportFailure;
    }
    const std::chrono::milliseconds connectLimit = BoundSetting("LDAPNETWORK_TIMEOUT", kConnectSeconds);
    operationLimit_ = BoundSetting("LDAPTIMEOUT", kOperationSeconds);
    const bool tls = settings_.transport == Transport::Tls || settings_.transport == Transport::StartTls;
    if (tls && settings_.unverifiedTls && !warned_) {
        warned_ = true;
        ReportProblem(settings_.url, "warning: NWHOST_TLS=unverified: the client's check of the server's certificate "
                                     "is off (Windows' own TLS layer may still refuse a certificate that it does not "
                                     "trust), and whoever can reach the connection may pose as the server");
    }

    auto job = std::make_shared<ConnectJob>();
    job->connection = std::make_shared<WldapConnection>();
    WldapConnection& connection = *job->connection;
    connection.wldap32 = wldap32_;
    connection.host = WideText(settings_.host);
    job->transport = settings_.transport;
    job->port = settings_.port;
    job->connectLimit = Timeval(connectLimit);
    if (tls && !settings_.unverifiedTls && (connection.crypt32 = LoadCrypt32(problem)) == nullptr) {
        ReportProblem(settings_.url, problem);
        return kClientTransportFailure;
    }
    if (!settings_.bindDn.empty()) {
        // The password stays in its locked pages until the run ends, for a
        // connection that the server closes between two reads; the bind's
        // UTF-16 copy is wiped once the bind is done.
        const std::string_view password = settings_.password.text();
        const int length = MultiByteToWideChar(CP_UTF8, 0, password.data(), static_cast<int>(password.size()), nullptr, 0);
        std::string why = "no memory to hold the password";
        if (length <= 0 || !job->password.Reserve((static_cast<std::size_t>(length) + 1) * sizeof(wchar_t), why)) {
            ReportProblem(settings_.url, why);
            return kClientNotEnoughMemory;
        }
        // The room is zeroed: the text ends in a zero.
        MultiByteToWideChar(CP_UTF8, 0, password.data(), static_cast<int>(password.size()),
                            reinterpret_cast<wchar_t*>(job->password.data()), length);
        job->bindDn = WideText(settings_.bindDn);
        connection.bindDoing = "bind as " + settings_.bindDn;
    }

    StartCheck(&connection);
    const std::chrono::milliseconds limit = connectLimit + operationLimit_;
    const Bounded ended = RunWithin([job] { SetUp(*job); }, limit);
    if (ended == Bounded::TimeUp) {
        // The thread keeps the connection, and frees it should it ever end.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
        ReportProblem(settings_.url,
                      std::string(connection.doing.load()) + ": no answer within " + std::to_string(seconds) + " s");
        return kClientTransportFailure;
    }
    if (ended == Bounded::NoThread) {
        ReportProblem(settings_.url, "connection: no thread can be started to bound its waits");
        return kClientTransportFailure;
    }
    if (job->failure.status != kClientSuccess) {
        ReportProblem(settings_.url, job->failure.doing + ": " + job->failure.words);
        return job->failure.status;
    }
    if (const NWStatus status = ReadNames(job->connection))
        return status;
    connection_ = job->connection;
    return kClientSuccess;
}

NWStatus LdapSession::SchemaSearch(const std::shared_ptr<WldapConnection>& connection, const std::string& dn,
                                   const std::string& shown, const wchar_t* filter, std::vector<std::wstring> names,
                                   LDAPMessage*& answer, ULONG& result)
{
    struct SearchJob {
        std::shared_ptr<WldapConnection> connection;
        std::wstring base;
        std::wstring filter;
        std::vector<std::wstring> names;
        l_timeval limit{};
        ULONG result = LDAP_SUCCESS;
        LDAPMessage* answer = nullptr;
    };
    auto job = std::make_shared<SearchJob>();
    job->connection = connection;
    job->base = WideText(dn);
    job->filter = filter;
    job->names = std::move(names);
    job->limit = Timeval(operationLimit_);
    const Bounded ended = RunWithin(
        [job] {
            std::vector<wchar_t*> requested;
            for (std::wstring& name : job->names)
                requested.push_back(name.data());
            requested.push_back(nullptr);
            job->result = job->connection->wldap32->ldap_search_ext_sW(
                job->connection->ldap, job->base.data(), LDAP_SCOPE_BASE, job->filter.data(), requested.data(), 0,
                nullptr, nullptr, &job->limit, 1, &job->answer);
        },
        operationLimit_ + std::chrono::seconds(1));
    if (ended != Bounded::Done)
        return WaitNotEnded(ended, shown, connection);
    answer = job->answer;
    result = job->result;
    // A TLS handshake that WLDAP32 left to the first operation ends here
    // when the certificate is refused.
    if (result != LDAP_SUCCESS && !connection->certificateProblem.empty()) {
        ReportProblem(settings_.url, SearchOf(shown) + FailureWords(*connection, result));
        return kClientTransportFailure;
    }
    return kClientSuccess;
}

NWStatus LdapSession::ReadNames(const std::shared_ptr<WldapConnection>& connection)
{
    LDAP* ldap = connection->ldap;
    Held held;
    const auto released = [this, &held](NWStatus status) {
        Release(held);
        return status;
    };
    // The root DSE tells eDirectory from other servers and names the
    // subschema entry. A lost connection is left to the search that
    // follows, which tells it as before.
    LDAPMessage* answer = nullptr;
    ULONG result = LDAP_SUCCESS;
    if (const NWStatus status =
            SchemaSearch(connection, "", "the root DSE", L"(objectClass=*)",
                         {L"subschemaSubentry", L"supportedExtension", L"supportedControl"}, answer, result))
        return status;
    if (answer != nullptr)
        held.answers.push_back(answer);
    if (result != LDAP_SUCCESS || answer == nullptr || wldap32_->ldap_count_entries(ldap, answer) != 1)
        return released(kClientSuccess);
    // The values of the entry's attribute, held until the end.
    LDAPMessage* entry = wldap32_->ldap_first_entry(ldap, answer);
    const auto valuesOf = [&](const wchar_t* attribute, std::vector<std::string_view>& views) {
        std::wstring name = attribute;
        berval** values = wldap32_->ldap_get_values_lenW(ldap, entry, name.data());
        if (values != nullptr)
            held.values.push_back(values);
        for (berval** value = values; value != nullptr && *value != nullptr; ++value)
            views.emplace_back((*value)->bv_val, (*value)->bv_len);
    };
    std::vector<std::string_view> announced;
    valuesOf(L"supportedExtension", announced);
    valuesOf(L"supportedControl", announced);
    std::vector<std::string_view> subschemas;
    valuesOf(L"subschemaSubentry", subschemas);
    if (subschemas.empty() || subschemas.front().empty() || !IsEDirectory(announced))
        return released(kClientSuccess);
    const std::string subschema(subschemas.front());
    const std::string shown = ServerText(subschema);
    if (const NWStatus status = SchemaSearch(connection, subschema, shown, L"(objectClass=subschema)",
                                             {L"attributeTypes", L"objectClasses"}, answer, result))
        return released(status);
    if (answer != nullptr)
        held.answers.push_back(answer);
    if (result != LDAP_SUCCESS || answer == nullptr || wldap32_->ldap_count_entries(ldap, answer) != 1)
        return released(kClientSuccess);
    entry = wldap32_->ldap_first_entry(ldap, answer);
    std::vector<std::string_view> attributeTypes;
    valuesOf(L"attributeTypes", attributeTypes);
    std::vector<std::string_view> objectClasses;
    valuesOf(L"objectClasses", objectClasses);
    const std::optional<std::string> problem = TakeSchemaNames(attributeTypes, objectClasses, connection->names);
    if (problem) {
        ReportProblem(settings_.url, SearchOf(shown) + *problem);
        return released(kClientRemoteFailure);
    }
    return released(kClientSuccess);
}

NWStatus LdapSession::Search(const std::string& dn, std::span<const std::size_t> attributes, LDAPMessage*& answer,
                             Held& keptIn)
{
    answer = nullptr;
    bool madeForThisRead = false;
    if (connection_ == nullptr) {
        if (const NWStatus status = Connect())
            return status;
        madeForThisRead = true;
    }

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
        job->connection = connection_;
        job->names.clear();
        for (const std::string& name : LdapAttributeNames(connection_->names, attributes))
            job->names.push_back(WideText(name));
        // No attribute at all is asked for with "1.1"; an empty list would ask for all.
        if (job->names.empty())
            job->names.push_back(L"1.1");
        job->result = LDAP_SUCCESS;
        job->answer = nullptr;
        return RunWithin(
            [job] {
                std::vector<wchar_t*> requested;
                for (std::wstring& name : job->names)
                    requested.push_back(name.data());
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
    if (ended == Bounded::Done && job->result == LDAP_SERVER_DOWN && !madeForThisRead) {
        // The server closed the connection after an earlier read (an idle
        // time-out, a restart): it is made again, once, for this read.
        if (job->answer != nullptr)
            keptIn.answers.push_back(job->answer);
        connection_ = nullptr;
        if (const NWStatus status = Connect())
            return status;
        ended = searchWithin();
    }
    if (ended != Bounded::Done)
        return WaitNotEnded(ended, dn, connection_);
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
    outcome.referred = result == LDAP_REFERRAL
                       || (job->answer != nullptr && wldap32_->ldap_count_references(ldap, job->answer) > 0);
    if (outcome.referred)
        outcome.referredUrls = ReferredUrls(*wldap32_, ldap, job->answer);
    else if (result == LDAP_SUCCESS)
        outcome.entries = static_cast<int>(wldap32_->ldap_count_entries(ldap, job->answer));
    const auto words = [this, ldap](int code) { return Words(*wldap32_, ldap, static_cast<ULONG>(code)); };
    const NWStatus status = CheckSearchOutcome(settings_.url, dn, outcome, words);
    if (result == LDAP_SERVER_DOWN)
        connection_ = nullptr;
    return status;
}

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
    LDAPMessage* entry = wldap32_->ldap_first_entry(ldap, answer);
    if (const NWStatus status = CheckEntryDn(settings_.url, *dn, EntryDn(ldap, entry)))
        return status;
    GiveValues(*connection_, entry, attributes, sink, object, lastRead_);
    return kClientSuccess;
}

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
        ListedEntry listed;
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
        const std::optional<std::string>& name = listed.name;
        if (void* object = entrySink(target, name ? name->data() : nullptr, name ? name->size() : 0))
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
                job->made = wldap32.ldap_create_page_controlW(ldap, kListingPageSize,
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

std::string LdapSession::EntryDn(LDAP* ldap, LDAPMessage* entry) const
{
    wchar_t* entryDn = entry != nullptr ? wldap32_->ldap_get_dnW(ldap, entry) : nullptr;
    std::string entryName = Utf8Text(entryDn);
    if (entryDn != nullptr)
        wldap32_->ldap_memfreeW(entryDn);
    return entryName;
}

void LdapSession::GiveValues(const WldapConnection& connection, LDAPMessage* entry,
                             std::span<const std::size_t> attributes, LdapValueSink sink, void* object, Held& keptIn)
{
    LDAP* ldap = connection.ldap;
    // The values are handed out where WLDAP32 holds them, uncopied.
    BerElement* reader = nullptr;
    for (wchar_t* name = wldap32_->ldap_first_attributeW(ldap, entry, &reader); name != nullptr;
         name = wldap32_->ldap_next_attributeW(ldap, entry, reader)) {
        const std::string given = Utf8Text(name);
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
            break;
        }
        wldap32_->ldap_memfreeW(name);
    }
    if (reader != nullptr)
        wldap32_->ber_free(reader, 0);
}
