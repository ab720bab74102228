#include "nwclient/ldap/libldap/tls_failure.h"

#include <gnutls/gnutls.h>
#include <lber.h>
#include <ldap.h>

#include <charconv>
#include <optional>
#include <string_view>

#include "nwclient/ldap/shown_text.h"

namespace {

// libldap's trace level (LDAP_DEBUG_TRACE), at which it gives the TLS
// library's verify result.
constexpr int kTraceLevel = 1;

// The notes of the TlsNotes that lives, and where the log went before.
std::vector<std::string>* takenNotes = nullptr;
BER_LOG_PRINT_FN forwardedPrinter = nullptr;

extern "C" void TakeNote(const char* line)
{
    const std::string_view text(line);
    if (takenNotes != nullptr && text.starts_with("TLS"))
        takenNotes->emplace_back(text.substr(0, text.find_last_not_of("\n") + 1));
    if (forwardedPrinter != nullptr)
        forwardedPrinter(line);
}

constexpr std::string_view kCannotConnect = "TLS: can't connect: ";
constexpr std::string_view kRefusedCertificate = "TLS: peer cert untrusted or revoked (0x";

// The TLS library's own words for libldap's note of a refused certificate,
// "TLS: peer cert untrusted or revoked (0x42)", when it is one.
std::optional<std::string> VerifyResultWords(std::string_view note)
{
    if (!note.starts_with(kRefusedCertificate))
        return std::nullopt;
    const std::string_view digits = note.substr(kRefusedCertificate.size());
    unsigned status = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), status, 16).ec != std::errc{})
        return std::nullopt;
    gnutls_datum_t words{};
    if (gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &words, 0) != GNUTLS_E_SUCCESS)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(words.data), words.size);
    gnutls_free(words.data);
    return text;
}

// A note as the line shows it: its control characters escaped and cut as
// the server's words are (a certificate's name is the server's choice),
// without the blanks and the full stop at its end.
std::string Shown(std::string_view note)
{
    return ShownText(note.substr(0, note.find_last_not_of(" .") + 1), kShownServerText);
}

}  // namespace

TlsNotes::TlsNotes()
{
    ldap_get_option(nullptr, LDAP_OPT_DEBUG_LEVEL, &previousLevel_);
    ber_get_option(nullptr, LBER_OPT_LOG_PRINT_FN, &previousPrinter_);
    forwardedPrinter = previousLevel_ != 0 ? reinterpret_cast<BER_LOG_PRINT_FN>(previousPrinter_) : nullptr;
    takenNotes = &lines_;
    ber_set_option(nullptr, LBER_OPT_LOG_PRINT_FN, reinterpret_cast<const void*>(TakeNote));
    const int level = previousLevel_ | kTraceLevel;
    ldap_set_option(nullptr, LDAP_OPT_DEBUG_LEVEL, &level);
}

TlsNotes::~TlsNotes()
{
    ldap_set_option(nullptr, LDAP_OPT_DEBUG_LEVEL, &previousLevel_);
    ber_set_option(nullptr, LBER_OPT_LOG_PRINT_FN, previousPrinter_);
    takenNotes = nullptr;
    forwardedPrinter = nullptr;
}

std::string TlsFailureWords(const std::vector<std::string>& notes)
{
    std::string why;
    std::string cannotConnect;
    for (const std::string& note : notes) {
        const std::string_view text(note);
        if (text.starts_with(kCannotConnect)) {
            cannotConnect = Shown(text.substr(kCannotConnect.size()));
        } else if (const std::optional<std::string> verifyResult = VerifyResultWords(text)) {
            why += (why.empty() ? "" : "; ") + Shown(*verifyResult);
        } else {
            why += (why.empty() ? "" : "; ") + Shown(text.substr(text.starts_with("TLS: ") ? 5 : 3));
        }
    }
    // The TLS library's words for an error that it does not know say nothing.
    if (why.empty() && cannotConnect != "(unknown error code)")
        why = cannotConnect;
    return "the TLS set-up failed" + (why.empty() ? "" : ": " + why)
           + "; the trusted CA certificates are set by LDAPTLS_CACERT, or TLS_CACERT in ldap.conf";
}
