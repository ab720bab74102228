// A stand-in LDAP server for what a sound server never does: two entries for
// one base search, another object's entry, BER that does not decode, a close
// after the bind, a silent TLS handshake, forged diagnostic messages. It
// listens on a port of 127.0.0.1 that the kernel gives, takes one connection,
// answers it from a script and keeps the operation of each LDAP message it
// took, so that a test can tell, say, that no bind reached it, or that bytes
// that are no LDAP message reached it. It serves in a thread of its own from
// construction on.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// One step of the script, carried out on the connection in turn.
struct ScriptStep {
    enum class Kind {
        Answer,      // takes the next LDAP message and sends `answers`, each with the message's ID
        StartTls,    // makes the TLS handshake as the server; from then on everything goes over TLS
        Pause,       // waits `pause`
        Close,       // closes the connection
        StaySilent,  // takes whatever comes, answering nothing, until the client closes
        // takes the next LDAP message and sends the start of an answer to it
        // that claims `claimed` bytes, then takes whatever comes until the
        // client closes
        AnswerClaiming,
        AnswerBytes,  // takes the next LDAP message and sends `answers` as they stand, no message around them
        // takes the next LDAP message, waits `pause` and sends `answers` as
        // Answer does, first noting kSentBeforeTheAnswer where the client
        // has sent more meanwhile
        AnswerAlone,
        Trickle,  // sends `answers` (bytes) one byte at a time, `pause` before each, taking nothing
    };
    Kind kind;
    std::vector<std::string> answers = {};  // protocol operations (ldap_answers.h)
    std::chrono::milliseconds pause = {};
    // An Answer's operations sent before `answers`: stream(0), stream(1), ...
    std::function<std::string(std::size_t)> stream = {};
    std::size_t streamed = 0;
    std::uint32_t claimed = 0;
    // An Answer's controls (Control) on the message of its last operation.
    std::string controls = {};
};

ScriptStep Answer(std::vector<std::string> operations);
// An answer whose last operation (a search's result) carries these controls:
// a page of a paged search, say.
ScriptStep AnswerWithControls(std::vector<std::string> operations, std::string controls);
// An answer that sends `count` operations that `stream` makes, one at a time,
// then the others: a stream of entries, without the stand-in holding them all.
ScriptStep AnswerStreaming(std::function<std::string(std::size_t)> stream, std::size_t count,
                           std::vector<std::string> operations);
// An answer that the client waits for before it sends anything more, as
// the stand-in notes `pause` after the message that it answers.
ScriptStep AnswerAlone(std::vector<std::string> operations, std::chrono::milliseconds pause);
ScriptStep AnswerClaiming(std::uint32_t claimed);
// An answer of bytes that need not be LDAP messages.
ScriptStep AnswerBytes(std::vector<std::string> bytes);
// The answer of a sound server to a listing's base search of its container:
// the container's entry, without attributes, and the result.
ScriptStep ContainerAnswer(const std::string& dn = "ou=Apps,o=Acme");
ScriptStep StartTls();
ScriptStep Pause(std::chrono::milliseconds pause);
// Bytes that come one at a time, `pause` before each: an answer that the
// server trickles.
ScriptStep Trickle(std::string bytes, std::chrono::milliseconds pause);
ScriptStep Close();
ScriptStep StaySilent();

// The certificate chain and key that the server shows in a TLS handshake.
struct ServerIdentity {
    std::string certificateFile;
    std::string keyFile;
};

// In ReceivedOperations, in place of a tag: bytes that were no LDAP message
// (after which the server takes nothing more).
inline constexpr int kNoLdapMessage = -1;
// In ReceivedOperations, before the tag of what follows: a message that the
// client sent before the answer of an AnswerAlone.
inline constexpr int kSentBeforeTheAnswer = -2;

class ScriptedLdapServer {
public:
    // After the script, the server takes the client's messages until it
    // closes. A search of the root DSE, which the client makes of every
    // server that it connects to, is answered apart from the script, and not
    // kept among the operations taken: with no entry (a server that tells
    // nothing of itself, whose names are the rule's), or with these
    // operations (eDirectory's entry, which names its subschema).
    explicit ScriptedLdapServer(std::vector<ScriptStep> script, std::optional<ServerIdentity> identity = std::nullopt,
                                std::optional<std::vector<std::string>> rootDse = std::nullopt);
    ~ScriptedLdapServer();
    ScriptedLdapServer(const ScriptedLdapServer&) = delete;
    ScriptedLdapServer& operator=(const ScriptedLdapServer&) = delete;

    // ldap://127.0.0.1:port/
    const std::string& Url() const { return url_; }

    // Once the client has gone (its process has ended): the tag of each LDAP
    // message's protocol operation that the server took, in order
    // (kBindRequest, ..., or kNoLdapMessage). The server takes no connection
    // after this.
    std::vector<int> ReceivedOperations();

private:
    void Serve();
    void Stop();

    std::vector<ScriptStep> script_;
    std::optional<ServerIdentity> identity_;
    std::vector<std::string> rootDse_;  // the answer to a search of the root DSE
    int listener_ = -1;
    std::string url_;
    std::vector<int> received_;  // the server's thread writes it until it ends
    std::thread thread_;
};
