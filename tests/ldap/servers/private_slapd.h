// A private slapd for the tests, started and stopped by
// scripts/private-slapd.sh in a folder of its own.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

// A certificate (PEM) for a server to show, and its key.
struct ServerCertificate {
    std::string certificate;
    std::string key;
};

class PrivateSlapd {
public:
    // Starts one in `directory`, which must not exist or be empty; with TLS
    // (ldaps://, StartTLS, the test CA) unless told otherwise, showing the
    // certificate that the test CA signed for it or the one given; an
    // eDirectory-like one (private-slapd.sh --edirectory) where asked. Throws
    // with the launcher's words when it cannot. The server is stopped and its
    // folder removed when this process ends, should nobody have done so.
    PrivateSlapd(const std::filesystem::path& directory, bool tls,
                 const std::optional<ServerCertificate>& certificate = std::nullopt, bool edirectory = false);
    ~PrivateSlapd();  // stops it and removes its folder
    PrivateSlapd(const PrivateSlapd&) = delete;
    PrivateSlapd& operator=(const PrivateSlapd&) = delete;

    // Replaces the server's entries with those of the tree file; nothing is
    // done when the file holds what the last load held. Throws with the
    // launcher's words when the tree cannot be loaded.
    void Load(const std::string& treePath);

    // Applies the LDIF changes of that file to the entries; the next Load
    // loads its tree whatever it holds.
    void Modify(const std::string& changesPath);

    // Makes the server close a connection that has been idle for that many
    // seconds (olcIdleTimeout).
    void CloseIdleConnections(int seconds);

    // What the launcher says of the server: LDAP_URL, LDAPS_URL, LDAP_PORT,
    // CA_FILE, OTHER_CA_FILE, CERT_FILE, KEY_FILE, USER_DN,
    // USER_PASSWORD_FILE, ...
    const std::string& Setting(const std::string& name) const;

    // The server's log (BIND, SRCH, EXT, ... lines): its size, and what was
    // written from an earlier size on.
    std::size_t LogSize() const;
    std::string LogSince(std::size_t size) const;

    // A shell command that returns once the log, from that size on, shows a
    // connection closed for being idle, or after 20 s: a test's input can
    // then follow the time-out itself rather than a guess at how long the
    // program takes to reach it.
    std::string IdleCloseAwaited(std::size_t size) const;

    // Stops the server's process (SIGSTOP), so that it accepts connections
    // but answers nothing, and lets it go on (SIGCONT).
    void Pause() const;
    void Continue() const;

private:
    std::filesystem::path directory_;
    std::map<std::string, std::string> settings_;
    std::string loadedTree_;
};

// Pauses a server for as long as it lives.
class PausedServer {
public:
    explicit PausedServer(const PrivateSlapd& server) : server_(server) { server_.Pause(); }
    ~PausedServer() { server_.Continue(); }
    PausedServer(const PausedServer&) = delete;
    PausedServer& operator=(const PausedServer&) = delete;

private:
    const PrivateSlapd& server_;
};
