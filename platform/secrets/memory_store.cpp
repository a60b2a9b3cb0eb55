/*
 * Keeps credentials in memory as a map from the (service, account) pair to the secret, guarded by
 * one mutex. Each operation first runs the shared name and secret checks outside the lock, then,
 * under the lock, returns the failure set by fail_with if there is one, and only then touches the
 * map. A validation error therefore wins over an injected failure.
 */
#include "platform/secrets/secrets.h"

namespace vantrel::secrets {

namespace {

// Copies both views into owned strings because a map key must own its text.
std::pair<std::string, std::string> key(std::string_view service, std::string_view account) {
    return {std::string(service), std::string(account)};
}

}  // namespace

void MemoryCredentialStore::fail_with(std::string message) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(message);
}

Status MemoryCredentialStore::store(std::string_view service, std::string_view account, std::string_view secret) {
    TRY(check_entry_name(service, account));
    TRY(check_secret(secret));
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) return error(failure_);
    // operator[] inserts or overwrites, so a second store for the same pair replaces the secret.
    entries_[key(service, account)] = std::string(secret);
    return {};
}

Result<std::optional<std::string>> MemoryCredentialStore::read(std::string_view service, std::string_view account) {
    TRY(check_entry_name(service, account));
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) return error(failure_);
    const auto it = entries_.find(key(service, account));
    if (it == entries_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
}

Status MemoryCredentialStore::remove(std::string_view service, std::string_view account) {
    TRY(check_entry_name(service, account));
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) return error(failure_);
    // Erasing an absent key removes nothing, and the call still succeeds.
    entries_.erase(key(service, account));
    return {};
}

Result<bool> MemoryCredentialStore::present(std::string_view service, std::string_view account) {
    TRY(check_entry_name(service, account));
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) return error(failure_);
    return entries_.count(key(service, account)) > 0;
}

}  // namespace vantrel::secrets
