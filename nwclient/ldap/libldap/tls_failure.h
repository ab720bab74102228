// Why a TLS set-up failed, as far as libldap tells. libldap's result says
// only that the server cannot be reached (its diagnostic "(unknown error
// code)"); what went wrong it writes to its debug log alone: the TLS
// library's verify result for a certificate that is refused, a host name that
// the certificate does not name, a CA file that cannot be read. Those notes
// are taken in while the set-up runs.
#pragma once

#include <string>
#include <vector>

// Takes in libldap's TLS notes (the lines of its debug log that begin "TLS")
// for as long as it lives. The debug log goes where it went before as well,
// when something had asked for it.
class TlsNotes {
public:
    TlsNotes();
    ~TlsNotes();
    TlsNotes(const TlsNotes&) = delete;
    TlsNotes& operator=(const TlsNotes&) = delete;

    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
    int previousLevel_ = 0;
    void* previousPrinter_ = nullptr;
};

// For a TLS set-up that left notes: "the TLS set-up failed: " and why, as
// the notes tell, then where the trusted CA certificates are set. Each note
// is shown as the server's words are (a certificate's name may hold any
// bytes): escaped and cut.
std::string TlsFailureWords(const std::vector<std::string>& notes);
