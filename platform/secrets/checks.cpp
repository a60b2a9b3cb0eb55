/*
 * Holds the checks shared by every credential backend and the mapping of keyring error texts onto
 * the two fixed sentences a user can act on. The name and secret checks run before any store is
 * touched and fail with our own sentences, which never quote what was passed in.
 */
#include "platform/secrets/secrets.h"

#include <cctype>
#include <string>

#include "platform/text/text.h"

namespace vantrel::secrets {

namespace {

// The limit counts bytes, not characters: a 1024-byte name passes and 1025 bytes fail, whatever
// the character count.
bool valid_name(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameBytes && name.find('\0') == std::string_view::npos &&
           text::is_valid_utf8(name);
}

}  // namespace

Status check_entry_name(std::string_view service, std::string_view account) {
    if (!valid_name(service)) return error("The credential service name is empty, too long or not valid text.");
    if (!valid_name(account)) return error("The credential account name is empty, too long or not valid text.");
    return {};
}

std::string keyring_error_text(std::string_view message, bool locked, bool cancelled) {
    // Matches on a lowercased copy, so "Dismissed" or "LOCKED" are found in any case.
    auto has = [message](std::string_view word) {
        std::string lower(message);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower.find(word) != std::string::npos;
    };
    // A dismissed prompt names its D-Bus object path: never shown as it is.
    if (cancelled || has("dismissed") || has("/org/freedesktop/secrets/prompt")) return std::string(kKeyringDismissed);
    // Dismissal is checked first, so a message naming both gives the dismissed sentence.
    if (locked || has("locked")) return std::string(kKeyringLocked);
    return std::string(message);
}

Status check_secret(std::string_view secret) {
    // Only the size is checked; a secret may hold any bytes, NUL included.
    if (secret.size() > kMaxSecretBytes) return error("The secret is too long for the credential store.");
    return {};
}

}  // namespace vantrel::secrets
