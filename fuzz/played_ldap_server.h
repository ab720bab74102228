// An LDAP server played from a script (ldap_run_script.h) in a thread of its
// own, reached over socket pairs, never a network port: while one is
// playing, every connect() of the process is given a socket pair's end in
// place of the socket it was asked for (this file defines connect(), which
// takes the C library's place in the fuzz target), and the server serves
// the other end. No signal is delivered to its thread.
//
// The server answers each request (but an abandon, an unbind or a search of
// the root DSE, which it answers with no entry) with the script's next
// answer, on whichever connection the request came; it keeps
// every byte it sent on each connection, for the checks of what the client
// made of them.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/ldap_run_script.h"

class PlayedLdapServer {
public:
    explicit PlayedLdapServer(std::vector<PlayedAnswer> answers);
    ~PlayedLdapServer();
    PlayedLdapServer(const PlayedLdapServer&) = delete;
    PlayedLdapServer& operator=(const PlayedLdapServer&) = delete;

    // Once the client is done with the server: stops it. True when the
    // client had closed every connection that it made (or the server had
    // closed it).
    bool Stop();

    // After Stop: the bytes sent on each connection, in the order they were made.
    const std::vector<std::string>& Sent() const { return sent_; }

    // Called by connect(): the descriptor becomes a socket pair's end, whose
    // other end the server serves. 0, or -1 with errno set.
    int Connect(int descriptor);

private:
    struct Connection {
        int socket = -1;
        std::size_t index = 0;  // into sent_
        bool silent = false;
    };

    void Serve();
    // Takes one request on the connection and answers it; false when the
    // connection is done with (closed by either side).
    bool Answer(Connection& connection);
    bool Send(Connection& connection, const std::string& bytes);

    std::vector<PlayedAnswer> answers_;
    std::size_t nextAnswer_ = 0;
    std::vector<std::string> sent_;
    std::vector<Connection> connections_;

    std::mutex mutex_;  // over what follows
    std::vector<int> arrived_;  // connections that the server has not taken yet
    bool stopping_ = false;
    int wake_ = -1;  // an eventfd: a connection arrived, or the server stops

    bool allClosed_ = true;
    std::thread thread_;
};
