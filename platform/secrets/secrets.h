#pragma once
// The credential store: secrets kept by the operating system, keyed by service and account.
//
// Secrets stay on the native side: `read` exists only to build an outgoing request or fill a
// page, its result is never put into a reply, an event, a log or an error text. No backend
// ever writes a secret anywhere in the clear; when the store cannot be reached every
// operation fails with the store's own error text.
//
// Both backends may be called from any thread. The Secret Service calls are synchronous D-Bus
// round trips (normally milliseconds; a store that must ask the user to unlock it blocks until
// the user answers).
//
// Entry names (service and account) must be non-empty UTF-8 of at most kMaxNameBytes bytes
// without NUL; secrets are byte strings of at most kMaxSecretBytes. Both checks come first in
// every backend and fail with our own sentence (which never quotes the secret).
#include "platform/result.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vantrel::secrets {

inline constexpr std::size_t kMaxNameBytes = 1024;
inline constexpr std::size_t kMaxSecretBytes = 65536;

class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // Stores the secret, replacing an earlier one of the same service and account.
    virtual Status store(std::string_view service, std::string_view account, std::string_view secret) = 0;

    // The stored secret exactly as stored, or nullopt when there is none. Native side only.
    virtual Result<std::optional<std::string>> read(std::string_view service, std::string_view account) = 0;

    // Removes the entry; removing an entry that does not exist succeeds.
    virtual Status remove(std::string_view service, std::string_view account) = 0;

    // Whether an entry exists, without reading its secret.
    virtual Result<bool> present(std::string_view service, std::string_view account) = 0;
};

// The desktop keyring's two refusals that a user causes or can fix, as sentences: the user
// closed its window ("dismissed"), or the keyring stays locked. Its own text otherwise.
inline constexpr std::string_view kKeyringDismissed = "The desktop keyring's request was dismissed.";
inline constexpr std::string_view kKeyringLocked = "The desktop keyring is locked.";
std::string keyring_error_text(std::string_view message, bool locked, bool cancelled);

// The checks every backend applies before touching the store.
Status check_entry_name(std::string_view service, std::string_view account);
Status check_secret(std::string_view secret);

// The Secret Service backend (libsecret; GNOME Keyring, KWallet and others). Entries live in
// the default (persistent "login") collection under the schema `schema_name` (the program's
// is "<app identifier>.Secret") with the attributes "service" and "account".
std::unique_ptr<CredentialStore> make_secret_service_store(std::string_view schema_name);

// An in-memory store for unit tests of the commands that use the credential store.
class MemoryCredentialStore final : public CredentialStore {
public:
    Status store(std::string_view service, std::string_view account, std::string_view secret) override;
    Result<std::optional<std::string>> read(std::string_view service, std::string_view account) override;
    Status remove(std::string_view service, std::string_view account) override;
    Result<bool> present(std::string_view service, std::string_view account) override;

    // From now on every operation fails with `message` (as an unreachable store would);
    // an empty message makes the store work again.
    void fail_with(std::string message);

private:
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> entries_;
    std::string failure_;
};

}  // namespace vantrel::secrets
