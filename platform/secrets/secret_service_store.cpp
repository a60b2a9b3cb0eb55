// Secret Service backend over libsecret. Every call is synchronous and opens nothing that
// outlives it; libsecret keeps secret values in non-pageable memory while it holds them.
#include "platform/secrets/secrets.h"

#include <libsecret/secret.h>

namespace vantrel::secrets {

namespace {

// Entries of one schema: the attributes "service" and "account".
SecretSchema make_schema(const char* name) {
    // The attribute list ends with a nullptr name, which libsecret reads as its end. Without
    // SECRET_SCHEMA_DONT_MATCH_NAME, lookups also match the schema name, so entries of other
    // schemas that share these attributes are not seen.
    return SecretSchema{
        name,
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
}

// Takes a GError and returns its own message text.
Error take_error(GError* err, const char* fallback) {
    // A missing error, missing message or empty message falls back to the caller's sentence, so a
    // failure without details still reads as a sentence.
    const std::string message = err && err->message && *err->message ? err->message : fallback;
    const bool locked = err && err->domain == SECRET_ERROR && err->code == SECRET_ERROR_IS_LOCKED;
    const bool cancelled = err && g_error_matches(err, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    // Both flags were read before freeing; take_error takes ownership of err, so callers must not
    // free it again.
    if (err) g_error_free(err);
    return error(keyring_error_text(message, locked, cancelled));
}

class SecretServiceStore final : public CredentialStore {
public:
    // schema_ keeps a pointer to schema_name_'s text, so schema_name_ is declared first and built
    // first; copying is deleted because a copy's schema would point into the other object's
    // string.
    explicit SecretServiceStore(std::string schema_name)
        : schema_name_(std::move(schema_name)), schema_(make_schema(schema_name_.c_str())) {}
    SecretServiceStore(const SecretServiceStore&) = delete;
    SecretServiceStore& operator=(const SecretServiceStore&) = delete;

    Status store(std::string_view service, std::string_view account, std::string_view secret) override {
        TRY(check_entry_name(service, account));
        TRY(check_secret(secret));
        const std::string svc(service), acc(account);
        // The label only names the entry for people; lookups go by the attributes alone.
        const std::string label = svc + "/" + acc;
        // The explicit length keeps NUL bytes inside the secret as part of it.
        SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        GError* err = nullptr;
        const gboolean ok =
            secret_password_store_binary_sync(&schema_, SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &err,
                                              "service", svc.c_str(), "account", acc.c_str(), nullptr);
        secret_value_unref(value);
        // A FALSE result or a set error both count as failure; with a null err the fallback
        // sentence is used.
        if (!ok || err) return take_error(err, "The credential store did not accept the secret.");
        return {};
    }

    Result<std::optional<std::string>> read(std::string_view service, std::string_view account) override {
        TRY(check_entry_name(service, account));
        const std::string svc(service), acc(account);
        GError* err = nullptr;
        SecretValue* value = secret_password_lookup_binary_sync(&schema_, nullptr, &err, "service", svc.c_str(),
                                                                "account", acc.c_str(), nullptr);
        // An error wins even if a value came back; the value is released before returning.
        if (err) {
            if (value) secret_value_unref(value);
            return take_error(err, "The credential store could not be read.");
        }
        // No error and no value means no matching entry, which is not a failure.
        if (!value) return std::optional<std::string>();
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        // Built with the length from secret_value_get, so bytes after an embedded NUL are kept; a
        // null pointer yields an empty secret.
        std::optional<std::string> secret(std::in_place, bytes ? bytes : "", bytes ? length : 0);
        secret_value_unref(value);
        return secret;
    }

    Status remove(std::string_view service, std::string_view account) override {
        TRY(check_entry_name(service, account));
        const std::string svc(service), acc(account);
        GError* err = nullptr;
        // FALSE without an error means there was nothing to remove.
        secret_password_clear_sync(&schema_, nullptr, &err, "service", svc.c_str(), "account", acc.c_str(), nullptr);
        if (err) return take_error(err, "The credential store could not remove the entry.");
        return {};
    }

    Result<bool> present(std::string_view service, std::string_view account) override {
        TRY(check_entry_name(service, account));
        const std::string svc(service), acc(account);
        GError* err = nullptr;
        // A search sees locked entries too and loads no secret, so it never asks to unlock.
        GList* items = secret_password_search_sync(&schema_, SECRET_SEARCH_ALL, nullptr, &err, "service", svc.c_str(),
                                                   "account", acc.c_str(), nullptr);
        // Any returned item means found; the list and its items are freed before the error check
        // so they are released on both paths.
        const bool found = items != nullptr;
        g_list_free_full(items, g_object_unref);
        if (err) return take_error(err, "The credential store could not be searched.");
        return found;
    }

private:
    std::string schema_name_;
    SecretSchema schema_;
};

}  // namespace

std::unique_ptr<CredentialStore> make_secret_service_store(std::string_view schema_name) {
    // Each call builds a separate store with its own copy of the schema name.
    return std::make_unique<SecretServiceStore>(std::string(schema_name));
}

}  // namespace vantrel::secrets
