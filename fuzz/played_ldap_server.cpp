#include "fuzz/played_ldap_server.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "fuzz/sent_entries.h"
#include "tests/doubles/ldap_answers.h"

namespace {

std::atomic<PlayedLdapServer*> playing = nullptr;

// A wait of the server on one read or write has this bound: a client that
// sends half a message, or reads nothing of a large answer, does not hold
// the server for longer.
constexpr time_t kWaitSeconds = 5;

void BoundWaits(int socket)
{
    const timeval bound{kWaitSeconds, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
}

bool ReadExactly(int socket, char* into, std::size_t size)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t got = read(socket, into + done, size - done);
        if (got > 0)
            done += static_cast<std::size_t>(got);
        else if (got == 0 || errno != EINTR)
            return false;
    }
    return true;
}

// True when the peer has closed its end: everything it sent is read and dropped.
bool PeerClosed(int socket)
{
    char chunk[4096];
    for (;;) {
        const ssize_t got = recv(socket, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got == 0)
            return true;
        if (got < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    }
}

// The integer of an element's contents, as liblber's ber_get_int reads it
// (whatever its tag): big-endian two's complement, nothing when it is longer
// than 8 bytes.
std::optional<std::int64_t> IntegerOf(std::string_view contents)
{
    if (contents.size() > sizeof(std::int64_t))
        return std::nullopt;
    std::uint64_t value = !contents.empty() && (static_cast<unsigned char>(contents[0]) & 0x80) ? ~std::uint64_t{0} : 0;
    for (const char byte : contents)
        value = value << 8 | static_cast<unsigned char>(byte);
    return static_cast<std::int64_t>(value);
}

// The first element of a message's contents, as liblber skips over it
// (whatever its tag, of one byte here): its contents; the rest after it.
std::optional<std::string_view> FirstElement(std::string_view& contents)
{
    if (contents.size() < 2 || (static_cast<unsigned char>(contents[0]) & 0x1F) == 0x1F)
        return std::nullopt;
    std::size_t length = static_cast<unsigned char>(contents[1]);
    std::size_t at = 2;
    if (length & 0x80) {
        const std::size_t octets = length & 0x7F;
        if (octets == 0 || octets > sizeof(std::size_t) || contents.size() - at < octets)
            return std::nullopt;
        length = 0;
        for (std::size_t octet = 0; octet < octets; ++octet)
            length = length << 8 | static_cast<unsigned char>(contents[at++]);
    }
    if (contents.size() - at < length)
        return std::nullopt;
    const std::string_view element = contents.substr(at, length);
    contents.remove_prefix(at + length);
    return element;
}

// True when what the connection has carried holds a message that ends the
// request, as the client frames the stream: the response of the request's
// operation (a SearchResultDone for a search) with its ID; also when the
// stream breaks, which ends the client's reading of the connection.
bool EndsRequest(std::string_view stream, const std::string& requestId, int operation)
{
    std::string_view idElement = requestId;
    const std::optional<std::string_view> id = FirstElement(idElement);
    const std::optional<std::int64_t> requested = id ? IntegerOf(*id) : std::nullopt;
    const int response = operation == kSearchRequest ? 0x65 : operation + 1;
    std::string_view contents;
    for (;;) {
        switch (NextLdapMessage(stream, contents)) {
        case Framing::Incomplete:
            return false;
        case Framing::Broken:
            return true;
        case Framing::Message:
            break;
        }
        const std::optional<std::string_view> messageId = FirstElement(contents);
        if (messageId && !contents.empty() && static_cast<unsigned char>(contents[0]) == response
            && IntegerOf(*messageId) == requested)
            return true;
    }
}

}  // namespace

extern "C" int connect(int descriptor, const struct sockaddr* address, socklen_t length)
{
    if (PlayedLdapServer* server = playing.load())
        return server->Connect(descriptor);
    using Connect = int (*)(int, const struct sockaddr*, socklen_t);
    static const auto real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(descriptor, address, length);
}

PlayedLdapServer::PlayedLdapServer(std::vector<PlayedAnswer> answers) : answers_(std::move(answers))
{
    wake_ = eventfd(0, EFD_CLOEXEC);
    if (wake_ < 0)
        std::abort();
    // The server's thread takes no signal: the client's deadline (SIGALRM)
    // goes to the client's thread, as in a program of one thread.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    thread_ = std::thread(&PlayedLdapServer::Serve, this);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    playing = this;
}

PlayedLdapServer::~PlayedLdapServer()
{
    Stop();
    close(wake_);
}

int PlayedLdapServer::Connect(int descriptor)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    // The client's end takes the place of the socket it made.
    const int flags = fcntl(descriptor, F_GETFD);
    if (dup3(pair[1], descriptor, flags >= 0 && (flags & FD_CLOEXEC) ? O_CLOEXEC : 0) < 0) {
        const int error = errno;
        close(pair[0]);
        close(pair[1]);
        errno = error;
        return -1;
    }
    close(pair[1]);
    BoundWaits(pair[0]);
    {
        const std::lock_guard lock(mutex_);
        arrived_.push_back(pair[0]);
    }
    const std::uint64_t one = 1;
    if (write(wake_, &one, sizeof one) != sizeof one)
        std::abort();
    return 0;
}

bool PlayedLdapServer::Stop()
{
    if (!thread_.joinable())
        return allClosed_;
    playing = nullptr;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    const std::uint64_t one = 1;
    if (write(wake_, &one, sizeof one) != sizeof one)
        std::abort();
    thread_.join();
    return allClosed_;
}

bool PlayedLdapServer::Send(Connection& connection, const std::string& bytes)
{
    sent_[connection.index] += bytes;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t sent = send(connection.socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent > 0)
            done += static_cast<std::size_t>(sent);
        else if (sent == 0 || errno != EINTR)
            return false;
    }
    return true;
}

bool PlayedLdapServer::Answer(Connection& connection)
{
    const int socket = connection.socket;
    if (connection.silent)
        return !PeerClosed(socket);
    const std::optional<LdapRequest> request =
        ReadLdapRequest([socket](char* into, std::size_t size) { return ReadExactly(socket, into, size); });
    if (!request)
        return false;
    if (request->operation == kUnbindRequest || request->operation == kAbandonRequest)
        return true;
    // The search of the root DSE that the client makes of each server for
    // its schema is answered with no entry, the script left for the reads:
    // the client reads by the rule's names (the schema_names target reads
    // schemas).
    if (request->ofRootDse)
        return Send(connection, LdapMessage(request->id, SearchResultDone(kResultSuccess)));
    if (nextAnswer_ == answers_.size())
        return false;  // the script is played out
    const PlayedAnswer& answer = answers_[nextAnswer_++];
    for (const PlayedMessage& message : answer.messages) {
        const std::string bytes = message.raw ? message.bytes
                                              : LdapMessage(message.id.value_or(request->id), message.operation,
                                                            message.controls);
        if (!Send(connection, bytes))
            return false;
    }
    switch (answer.end) {
    case PlayedAnswer::End::Answered:
        // An answer that does not end the request leaves the client waiting
        // for what the server will never send: the server closes the
        // connection, rather than have each such run wait out the client's
        // bound.
        return EndsRequest(sent_[connection.index], request->id, request->operation);
    case PlayedAnswer::End::Close:
        return false;
    case PlayedAnswer::End::Silent:
        connection.silent = true;
        return true;
    }
    return false;
}

void PlayedLdapServer::Serve()
{
    for (;;) {
        std::vector<pollfd> waits{{wake_, POLLIN, 0}};
        for (const Connection& connection : connections_)
            waits.push_back({connection.socket, POLLIN, 0});
        if (poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            std::abort();
        }
        if (waits[0].revents != 0) {
            std::uint64_t count = 0;
            if (read(wake_, &count, sizeof count) != sizeof count)
                std::abort();
            const std::lock_guard lock(mutex_);
            for (const int socket : arrived_) {
                connections_.push_back({socket, sent_.size()});
                sent_.emplace_back();
            }
            arrived_.clear();
            if (stopping_)
                break;
        }
        for (std::size_t wait = 1; wait < waits.size(); ++wait) {
            if (waits[wait].revents == 0)
                continue;
            Connection& connection = connections_[wait - 1];
            if (!Answer(connection)) {
                close(connection.socket);
                connection.socket = -1;
            }
        }
        std::erase_if(connections_, [](const Connection& connection) { return connection.socket < 0; });
    }
    // The client is done: each connection that is still open must be one
    // that it has closed.
    for (const Connection& connection : connections_) {
        if (!PeerClosed(connection.socket))
            allClosed_ = false;
        close(connection.socket);
    }
    connections_.clear();
}
