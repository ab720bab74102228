/*
 * Plays a script of steps against the one connection it accepts, on a thread that the constructor
 * starts. A step that answers first takes a request through TakeMessage, which replies to root DSE
 * searches by itself and records the tags of other messages. Channel hides whether bytes travel
 * over the plain socket or a TLS session. The recorded tags are shared with the test without a
 * lock, so they may be read only after Stop has joined the thread, and that join can wait for the
 * client to close.
 */
#include "tests/ldap/servers/scripted_ldap_server.h"

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "tests/doubles/ldap_answers.h"

namespace {

// One connection, plain or, after StartTls, over TLS. A write to a client
// that has gone fails; it never raises SIGPIPE in the tests.
class Channel {
public:
    explicit Channel(int socket) : socket_(socket) {}
    ~Channel()
    {
        // The session refers to the credentials, so it has to go before them.
        if (session_ != nullptr)
            gnutls_deinit(session_);
        if (credentials_ != nullptr)
            gnutls_certificate_free_credentials(credentials_);
        close(socket_);
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Returns false when a setup call or the handshake fails. The credentials and the session are
    // kept in members, so the destructor releases them after a failure too.
    bool StartTls(const ServerIdentity& identity)
    {
        if (gnutls_certificate_allocate_credentials(&credentials_) != GNUTLS_E_SUCCESS
            || gnutls_certificate_set_x509_key_file(credentials_, identity.certificateFile.c_str(),
                                                    identity.keyFile.c_str(), GNUTLS_X509_FMT_PEM)
                   != GNUTLS_E_SUCCESS
            || gnutls_init(&session_, GNUTLS_SERVER | GNUTLS_NO_SIGNAL) != GNUTLS_E_SUCCESS
            || gnutls_set_default_priority(session_) != GNUTLS_E_SUCCESS
            || gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, credentials_) != GNUTLS_E_SUCCESS)
            return false;
        gnutls_transport_set_int(session_, socket_);
        int result = 0;
        // A non-fatal result, such as an interrupted call or a warning alert, leaves the handshake
        // unfinished, and it has to be called again. Success or a fatal error ends the loop.
        do {
            result = gnutls_handshake(session_);
        } while (result < 0 && gnutls_error_is_fatal(result) == 0);
        return result == GNUTLS_E_SUCCESS;
    }

    // The next message; none once the client has closed, or after bytes
    // that are no LDAP message, which NoLdapMessage then tells.
    std::optional<LdapRequest> ReadMessage()
    {
        // Counted afresh for each message: a read that fails at 0 bytes is a plain close, while
        // one that fails after, say, 3 bytes sets noLdapMessage_.
        taken_ = 0;
        std::optional<LdapRequest> message =
            ReadLdapRequest([this](char* into, std::size_t size) { return Read(into, size); });
        noLdapMessage_ = !message && taken_ > 0;
        return message;
    }

    bool NoLdapMessage() const { return noLdapMessage_; }

    // Whether the client has sent bytes that are not taken yet.
    bool MoreSent()
    {
        // Data that GnuTLS has already decrypted and buffered no longer shows on the socket, so
        // poll alone would miss it.
        if (session_ != nullptr && gnutls_record_check_pending(session_) > 0)
            return true;
        // The timeout of 0 makes poll report the present state without waiting.
        pollfd waiting{socket_, POLLIN, 0};
        return poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN) != 0;
    }

    bool Write(const std::string& bytes)
    {
        // A call may take only part of the bytes; GnuTLS, for one, sends at most one TLS record at
        // a time. The loop goes on from `done`, and an empty string succeeds without any call.
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t sent = session_ != nullptr
                                     ? gnutls_record_send(session_, bytes.data() + done, bytes.size() - done)
                                     : send(socket_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent > 0)
                done += static_cast<std::size_t>(sent);
            else if (!Interrupted(sent))
                return false;
        }
        return true;
    }

    // Whatever comes, TLS or not, read and dropped until the client closes.
    void DrainUntilEnd()
    {
        // Reads the raw socket even when a session exists: the bytes are dropped, so they need no
        // decrypting. Taking them keeps the client from blocking on a full socket buffer.
        char chunk[4096];
        ssize_t got = 0;
        while ((got = read(socket_, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
        }
    }

private:
    // Fills all `size` bytes or returns false. Bytes that came before an early end still count in
    // taken_, which is how ReadMessage tells a message cut short from a plain close.
    bool Read(char* into, std::size_t size)
    {
        for (std::size_t done = 0; done < size;) {
            const ssize_t got = session_ != nullptr ? gnutls_record_recv(session_, into + done, size - done)
                                                    : read(socket_, into + done, size - done);
            if (got > 0) {
                done += static_cast<std::size_t>(got);
                taken_ += static_cast<std::size_t>(got);
            } else if (got == 0 || !Interrupted(got)) {
                return false;
            }
        }
        return true;
    }

    // Whether the failed call is to be repeated. GnuTLS reports this in its return value, the
    // plain calls in errno, so nothing that may change errno can come between the call and this
    // test.
    bool Interrupted(ssize_t result) const
    {
        if (session_ != nullptr)
            return result == GNUTLS_E_AGAIN || result == GNUTLS_E_INTERRUPTED;
        return result < 0 && errno == EINTR;
    }

    // Owned by the channel; the destructor closes it.
    int socket_;
    std::size_t taken_ = 0;  // bytes of the message being read
    bool noLdapMessage_ = false;
    gnutls_certificate_credentials_t credentials_ = nullptr;
    // Non-null once StartTls has set it up; reading and writing messages then go through GnuTLS
    // instead of the socket.
    gnutls_session_t session_ = nullptr;
};

// The next message of the connection, its operation kept; none at its end,
// after noting bytes that were no LDAP message. A search of the root DSE is
// answered here with `rootDse`, and not kept.
std::optional<LdapRequest> TakeMessage(Channel& channel, std::vector<int>& received,
                                       const std::vector<std::string>& rootDse)
{
    std::optional<LdapRequest> message = channel.ReadMessage();
    // A loop, since the client may search the root DSE several times before it sends the message
    // that the step waits for.
    while (message && message->ofRootDse) {
        for (const std::string& operation : rootDse) {
            // A client that is gone by now ends the exchange as if no message had come, and
            // nothing is noted.
            if (!channel.Write(LdapMessage(message->id, operation)))
                return std::nullopt;
        }
        message = channel.ReadMessage();
    }
    // A plain close adds nothing to `received`; only bytes that break off or do not decode leave a
    // mark.
    if (message)
        received.push_back(message->operation);
    else if (channel.NoLdapMessage())
        received.push_back(kNoLdapMessage);
    return message;
}

}  // namespace

ScriptStep Answer(std::vector<std::string> operations)
{
    return {ScriptStep::Kind::Answer, std::move(operations)};
}

ScriptStep AnswerWithControls(std::vector<std::string> operations, std::string controls)
{
    ScriptStep step{ScriptStep::Kind::Answer, std::move(operations)};
    step.controls = std::move(controls);
    return step;
}

ScriptStep AnswerStreaming(std::function<std::string(std::size_t)> stream, std::size_t count,
                           std::vector<std::string> operations)
{
    // Serve calls `stream` later, on the server's thread, so whatever it captures must live until
    // that thread has ended.
    ScriptStep step{ScriptStep::Kind::Answer, std::move(operations)};
    step.stream = std::move(stream);
    step.streamed = count;
    return step;
}

ScriptStep AnswerClaiming(std::uint32_t claimed)
{
    ScriptStep step{ScriptStep::Kind::AnswerClaiming};
    step.claimed = claimed;
    return step;
}

ScriptStep AnswerAlone(std::vector<std::string> operations, std::chrono::milliseconds pause)
{
    ScriptStep step{ScriptStep::Kind::AnswerAlone, std::move(operations)};
    step.pause = pause;
    return step;
}

ScriptStep AnswerBytes(std::vector<std::string> bytes)
{
    return {ScriptStep::Kind::AnswerBytes, std::move(bytes)};
}

ScriptStep ContainerAnswer(const std::string& dn)
{
    return Answer({SearchResultEntry(dn, {}), SearchResultDone(kResultSuccess)});
}

ScriptStep StartTls()
{
    return {ScriptStep::Kind::StartTls};
}

ScriptStep Pause(std::chrono::milliseconds pause)
{
    return {ScriptStep::Kind::Pause, {}, pause};
}

ScriptStep Trickle(std::string bytes, std::chrono::milliseconds pause)
{
    // Serve sends only answers.front(), so the bytes must be one string in the list, even when
    // there are none.
    ScriptStep step{ScriptStep::Kind::Trickle, {std::move(bytes)}};
    step.pause = pause;
    return step;
}

ScriptStep Close()
{
    return {ScriptStep::Kind::Close};
}

ScriptStep StaySilent()
{
    return {ScriptStep::Kind::StaySilent};
}

ScriptedLdapServer::ScriptedLdapServer(std::vector<ScriptStep> script, std::optional<ServerIdentity> identity,
                                       std::optional<std::vector<std::string>> rootDse)
    : script_(std::move(script)),
      identity_(std::move(identity)),
      rootDse_(rootDse ? std::move(*rootDse) : std::vector<std::string>{SearchResultDone(kResultSuccess)})
{
    // The socket listens before the constructor returns, so a client can connect at once; the
    // kernel queues it until Serve accepts.
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0
        || listen(listener_, 1) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor does not run when the constructor throws, so the descriptor is closed
        // here.
        if (listener_ >= 0)
            close(listener_);
        throw std::runtime_error("the stand-in LDAP server cannot listen");
    }
    url_ = "ldap://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    // Started last, because Serve uses the listener, the script, the identity and the root DSE
    // answer from its first moment.
    thread_ = std::thread(&ScriptedLdapServer::Serve, this);
}

ScriptedLdapServer::~ScriptedLdapServer()
{
    // The thread has to end before its listener is closed, and destroying a std::thread that is
    // still joinable would terminate the process.
    Stop();
    close(listener_);
}

std::vector<int> ScriptedLdapServer::ReceivedOperations()
{
    // The join makes the thread's last writes to received_ visible here, and nothing writes it
    // afterwards.
    Stop();
    return received_;
}

void ScriptedLdapServer::Stop()
{
    // Both ReceivedOperations and the destructor come here, so a later call finds the thread
    // joined and does nothing.
    if (!thread_.joinable())
        return;
    // Ends a wait for a connection that never came; a connection that did
    // come ends with its client.
    shutdown(listener_, SHUT_RDWR);
    // Blocks until Serve returns. While a client stays connected and idle, Serve may still be
    // waiting for its next message, so the client has to be gone first.
    thread_.join();
}

void ScriptedLdapServer::Serve()
{
    const int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // Also the way out when Stop shuts the listener down before any client has come.
    if (socket < 0)
        return;
    // Owns the connection from here on, so each return below closes it.
    Channel channel(socket);
    // What the client sent after the script, or before it ended the
    // connection while an answer was still being written (an unbind that
    // it sent on an answer before this one), is taken and noted.
    const auto takeTheRest = [&] {
        while (TakeMessage(channel, received_, rootDse_)) {
        }
    };
    for (const ScriptStep& step : script_) {
        switch (step.kind) {
        case ScriptStep::Kind::Answer:
        case ScriptStep::Kind::AnswerAlone: {
            const std::optional<LdapRequest> message = TakeMessage(channel, received_, rootDse_);
            if (!message)
                return;
            if (step.kind == ScriptStep::Kind::AnswerAlone) {
                // The wait comes before the look at the channel, to give a client that does not
                // wait for its answer time to send. The mark is noted ahead of the early message's
                // own tag, which is recorded only when that message is taken later.
                std::this_thread::sleep_for(step.pause);
                if (channel.MoreSent())
                    received_.push_back(kSentBeforeTheAnswer);
            }
            for (std::size_t index = 0; index < step.streamed; ++index) {
                if (!channel.Write(LdapMessage(message->id, step.stream(index))))
                    return takeTheRest();
            }
            for (std::size_t index = 0; index < step.answers.size(); ++index) {
                // Only the final message carries the controls: of three answers, the one at index
                // 2. The streamed operations above go without.
                const bool last = index + 1 == step.answers.size();
                if (!channel.Write(LdapMessage(message->id, step.answers[index], last ? step.controls : "")))
                    return takeTheRest();
            }
            break;
        }
        case ScriptStep::Kind::AnswerBytes: {
            const std::optional<LdapRequest> message = TakeMessage(channel, received_, rootDse_);
            if (!message)
                return;
            // The request is taken only to time the answer; its ID is not used.
            for (const std::string& bytes : step.answers) {
                if (!channel.Write(bytes))
                    return takeTheRest();
            }
            break;
        }
        case ScriptStep::Kind::StartTls:
            // Without an identity, or after a failed handshake, the remaining steps are skipped
            // and the connection closes.
            if (!identity_ || !channel.StartTls(*identity_))
                return;
            break;
        case ScriptStep::Kind::Pause:
            std::this_thread::sleep_for(step.pause);
            break;
        case ScriptStep::Kind::Trickle:
            for (const char byte : step.answers.front()) {
                std::this_thread::sleep_for(step.pause);
                if (!channel.Write(std::string(1, byte)))
                    return takeTheRest();
            }
            break;
        case ScriptStep::Kind::Close:
            return;
        case ScriptStep::Kind::StaySilent:
            channel.DrainUntilEnd();
            return;
        case ScriptStep::Kind::AnswerClaiming: {
            const std::optional<LdapRequest> message = TakeMessage(channel, received_, rootDse_);
            if (!message)
                return;
            // A SEQUENCE whose length takes four bytes, and the message's ID.
            std::string start = "\x30\x84";
            // The length goes high byte first, as BER requires: a claim of 0x00010000 adds the
            // bytes 00 01 00 00.
            for (int shift = 24; shift >= 0; shift -= 8)
                start += static_cast<char>((step.claimed >> shift) & 0xFF);
            // Only the ID follows, however many bytes were claimed, and the connection stays open
            // so that the client sees no early end.
            if (channel.Write(start + message->id))
                channel.DrainUntilEnd();
            return;
        }
        }
    }
    // A script that ran to its end still records what the client sends afterwards, such as its
    // unbind.
    takeTheRest();
}
