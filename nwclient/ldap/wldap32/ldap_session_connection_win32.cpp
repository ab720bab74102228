// The session over WLDAP32: its connection and its trust (the connect, TLS
// or StartTLS, the client's own check of the server's certificate and its
// verdict, the bind), on the bounded thread; made again where it is lost.
#include "nwclient/ldap/wldap32/ldap_session_win32.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nwclient/client_status.h"
#include "nwclient/ldap/ldap_status.h"
#include "nwclient/ldap/read_report.h"
#include "nwclient/ldap/settings/secret.h"
#include "nwclient/ldap/wldap32/bounded_call_win32.h"
#include "nwclient/ldap/wldap32/certificate_check_win32.h"
#include "nwclient/ldap/wldap32/ldap_session_internal_win32.h"
#include "nwclient/ldap/wldap32/wide_text_win32.h"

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

}  // namespace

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

std::string FailureWords(const WldapConnection& connection, ULONG result)
{
    if (!connection.certificateProblem.empty())
        return connection.certificateProblem;
    if (connection.crypt32 != nullptr && unknownConnectionChecked)
        return "the server's certificate was refused: the check was called for a connection that it does not know";
    return Words(*connection.wldap32, connection.ldap, result);
}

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
