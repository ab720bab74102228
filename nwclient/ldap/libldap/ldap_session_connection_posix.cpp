// The session over libldap: its connection and its trust (the connect, TLS
// or StartTLS, the protection checked, the bind), made again where it is lost.
#include "nwclient/ldap/libldap/ldap_session_posix.h"

#include <sys/socket.h>

#include <chrono>
#include <string>

#include "nwclient/client_status.h"
#include "nwclient/ldap/libldap/deadline.h"
#include "nwclient/ldap/libldap/no_sigpipe_writes.h"
#include "nwclient/ldap/ldap_status.h"
#include "nwclient/ldap/read_report.h"

namespace {

// Where the library's configuration sets no bound of its own.
constexpr int kConnectSeconds = 10;
constexpr int kOperationSeconds = 30;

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
    WriteWithoutSigpipe(socketBuffer, descriptor);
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
