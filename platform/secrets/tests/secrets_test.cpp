/*
 * Runs one table of CredentialStore cases against an in-memory store and the desktop Secret
 * Service, checking round trips, keying by service and account, byte-exact secrets and refused
 * names or sizes. Each parameterised test gets a fresh store from its Backend factory in SetUp,
 * under a service name made unique by the process id, and TearDown removes every account the cases
 * touch. The Secret Service backend is skipped, not failed, when secret_service_unavailable finds
 * no session bus or no owner of the secrets name. Separate tests cover the memory store's forced
 * failure, a store whose bus cannot be reached, and the mapping of keyring errors to fixed
 * sentences.
 */
#include "platform/secrets/secrets.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::secrets {
namespace {

// Schema name handed to make_secret_service_store, both by the parameterised backend and by the
// unreachable-bus test.
constexpr std::string_view kTestSchema = "com.corvella.browser.Secret";

// Why the real Secret Service cannot be used here, or "" when it can. Only asks the bus who
// owns the name, so it never starts (activates) a keyring daemon by itself.
std::string secret_service_unavailable() {
    // An unset or empty address is reported before any GIO call, so the message can name the
    // missing variable instead of a lower-level connection error.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) {
        return "no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is unset); run the tests under "
               "dbus-run-session -- scripts/with-keyring.sh";
    }
    GError* err = nullptr;
    // On failure g_bus_get_sync fills err; the message still guards against a null err and prints
    // "?" if none was set.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (!bus) {
        std::string why = std::string("the session bus cannot be reached: ") + (err ? err->message : "?");
        if (err) g_error_free(err);
        return why;
    }
    // A synchronous NameHasOwner call with a 5000 ms timeout; a reply that does not have the type
    // (b) comes back as an error in err.
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
                                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &err);
    // The connection is released before the reply is examined, since only the reply is used from
    // here on; err, when set, is freed on each early return.
    g_object_unref(bus);
    if (!reply) {
        std::string why = std::string("the session bus did not answer: ") + (err ? err->message : "?");
        if (err) g_error_free(err);
        return why;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    // owned stays FALSE unless the bus reports an owner, so a name with no owner yields the skip
    // text.
    if (!owned) {
        return "no Secret Service (org.freedesktop.secrets) on the session bus; run the tests under "
               "dbus-run-session -- scripts/with-keyring.sh";
    }
    // The empty string is the one value SetUp reads as available.
    return "";
}

// One row of the parameter table: name labels the test instance, make builds a fresh store for
// each test, and real marks a backend that needs the session bus and may be skipped.
struct Backend {
    std::string name;
    std::function<std::unique_ptr<CredentialStore>()> make;
    bool real;
};

// googletest calls this to show a parameter in failure output, so a Backend prints as its name
// instead of as raw bytes.
void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }

// The same table of cases runs against the fake and the real Secret Service.
class CredentialStoreTest : public ::testing::TestWithParam<Backend> {
protected:
    // The availability check runs before make, so a skipped test never builds a Secret Service
    // store and store_ stays null.
    void SetUp() override {
        if (GetParam().real) {
            const std::string why = secret_service_unavailable();
            // GTEST_SKIP in SetUp skips the test body, but TearDown still runs, which is why it
            // checks store_ first.
            if (!why.empty()) GTEST_SKIP() << "Secret Service test skipped: " << why << ".";
        }
        store_ = GetParam().make();
        // Names of our own, so a run never touches the program's real entries.
        service_ = "com.corvella.browser.test." + std::to_string(::getpid());
    }
    void TearDown() override {
        if (!store_) return;
        // This list has to name every account any case writes, under both service_ and service_ +
        // ".other"; results are ignored because removing an absent entry succeeds, as RoundTrip
        // checks.
        for (const char* account : {"openai", "example.com", "anthropic", "notion", "binary", "limits"}) {
            (void)store_->remove(service_, account);
            (void)store_->remove(service_ + ".other", account);
        }
    }

    std::unique_ptr<CredentialStore> store_;
    std::string service_;
};

// Walks one account through absent, stored, overwritten and removed, checking that present and
// read agree at each step: present yields a bool, read an optional string that is empty when
// nothing is stored.
TEST_P(CredentialStoreTest, RoundTrip) {
    CredentialStore& s = *store_;
    const std::string account = "openai";

    auto present = s.present(service_, account);
    ASSERT_TRUE(present.ok()) << present.error();
    EXPECT_FALSE(*present);
    auto read = s.read(service_, account);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_FALSE(read->has_value());

    auto stored = s.store(service_, account, "sk-first");
    ASSERT_TRUE(stored.ok()) << stored.error();
    present = s.present(service_, account);
    ASSERT_TRUE(present.ok()) << present.error();
    EXPECT_TRUE(*present);
    read = s.read(service_, account);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->value_or("<none>"), "sk-first");

    stored = s.store(service_, account, "sk-second");  // overwrite
    ASSERT_TRUE(stored.ok()) << stored.error();
    read = s.read(service_, account);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->value_or("<none>"), "sk-second");

    auto removed = s.remove(service_, account);
    ASSERT_TRUE(removed.ok()) << removed.error();
    present = s.present(service_, account);
    ASSERT_TRUE(present.ok()) << present.error();
    EXPECT_FALSE(*present);
    read = s.read(service_, account);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_FALSE(read->has_value());

    removed = s.remove(service_, account);  // removing nothing is fine
    EXPECT_TRUE(removed.ok()) << removed.error();
}

// The same account under two services, and two accounts under one service, must stay separate
// entries; the example.com value shows that structured text is stored as an opaque string.
TEST_P(CredentialStoreTest, EntriesAreKeyedByServiceAndAccount) {
    CredentialStore& s = *store_;
    const std::string other = service_ + ".other";
    struct Entry {
        std::string service, account, secret;
    };
    const std::vector<Entry> entries = {
        {service_, "openai", "key-openai"},
        {service_, "anthropic", "key-anthropic"},
        {other, "openai", "key-other-openai"},
        {service_, "example.com", "{\"password\":\"p\",\"username\":\"u\"}"},
    };
    for (const auto& e : entries) ASSERT_TRUE(s.store(e.service, e.account, e.secret).ok());
    for (const auto& e : entries) {
        SCOPED_TRACE(e.service + " " + e.account);
        const auto r = s.read(e.service, e.account);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->value_or("<none>"), e.secret);
    }
    // Removing one pair leaves the other service's entry with the same account and the sibling
    // account in place; notion was never stored, so it reads as absent instead of failing.
    ASSERT_TRUE(s.remove(service_, "openai").ok());
    EXPECT_FALSE(*s.present(service_, "openai"));
    EXPECT_TRUE(*s.present(other, "openai"));
    EXPECT_TRUE(*s.present(service_, "anthropic"));
    EXPECT_FALSE(*s.present(service_, "notion"));
}

// Every secret goes to the same account in turn, so each store also overwrites the previous one;
// the list covers an embedded NUL, bytes that are not UTF-8, an empty secret and one exactly
// kMaxSecretBytes long, the largest size accepted.
TEST_P(CredentialStoreTest, SecretsComeBackByteForByte) {
    CredentialStore& s = *store_;
    const std::vector<std::string> secrets = {
        "  spaces kept  ",
        "p\xC3\xA4ss \"quoted\" 'single' \\ \xF0\x9F\x94\x91",
        std::string("nul\0inside", 10),
        "\xFF\xFE not UTF-8",
        "",
        std::string(kMaxSecretBytes, 'k'),
    };
    for (const auto& secret : secrets) {
        // The trace shows the size instead of the secret, since several of these are not
        // printable.
        SCOPED_TRACE(secret.size());
        const auto stored = s.store(service_, "binary", secret);
        ASSERT_TRUE(stored.ok()) << stored.error();
        const auto r = s.read(service_, "binary");
        ASSERT_TRUE(r.ok()) << r.error();
        // An empty secret must read back as a present empty string, not as no entry.
        ASSERT_TRUE(r->has_value());
        EXPECT_EQ(**r, secret);
    }
}

// Each bad name is refused by all four operations with the same fixed sentence, which never
// contains the secret; the cases cover an empty name, an embedded NUL, an invalid byte and a
// length of kMaxNameBytes + 1.
TEST_P(CredentialStoreTest, BadNamesAndOversizedSecretsAreRefusedWithoutQuotingTheSecret) {
    CredentialStore& s = *store_;
    const std::string secret = "sk-never-in-messages";
    struct Case {
        std::string service, account, message;
    };
    const std::string bad_service = "The credential service name is empty, too long or not valid text.";
    const std::string bad_account = "The credential account name is empty, too long or not valid text.";
    const std::vector<Case> cases = {
        {"", "openai", bad_service},
        {service_, "", bad_account},
        {std::string("svc\0x", 5), "openai", bad_service},
        {service_, "host\xFF", bad_account},
        {std::string(kMaxNameBytes + 1, 's'), "openai", bad_service},
        {service_, std::string(kMaxNameBytes + 1, 'a'), bad_account},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto stored = s.store(c.service, c.account, secret);
        ASSERT_FALSE(stored.ok());
        EXPECT_EQ(stored.error(), c.message);
        // The same names are refused by read, present and remove, not only by store, so each
        // operation validates its names.
        EXPECT_EQ(s.read(c.service, c.account).error(), c.message);
        EXPECT_EQ(s.present(c.service, c.account).error(), c.message);
        EXPECT_EQ(s.remove(c.service, c.account).error(), c.message);
    }
    // One byte over kMaxSecretBytes is refused with its own sentence, and the present check that
    // follows shows nothing was written for the account.
    const auto too_long = s.store(service_, "limits", std::string(kMaxSecretBytes + 1, 'x'));
    ASSERT_FALSE(too_long.ok());
    EXPECT_EQ(too_long.error(), "The secret is too long for the credential store.");
    EXPECT_FALSE(*s.present(service_, "limits"));
}

// The name generator turns each Backend's name into the test suffix, so instances end in /Memory
// and /SecretService.
INSTANTIATE_TEST_SUITE_P(
    Backends, CredentialStoreTest,
    ::testing::Values(Backend{"Memory", [] { return std::make_unique<MemoryCredentialStore>(); }, false},
                      Backend{"SecretService", [] { return make_secret_service_store(kTestSchema); }, true}),
    [](const ::testing::TestParamInfo<Backend>& info) { return info.param.name; });

// fail_with makes every operation fail; store returns the given text unchanged, and an empty text
// restores normal behaviour with the earlier entry still readable.
TEST(MemoryCredentialStore, AnUnreachableStoreFailsWithItsOwnText) {
    MemoryCredentialStore s;
    ASSERT_TRUE(s.store("svc", "acc", "secret").ok());
    s.fail_with("The name org.freedesktop.secrets was not provided by any .service files");
    EXPECT_EQ(s.store("svc", "acc", "x").error(),
              "The name org.freedesktop.secrets was not provided by any .service files");
    EXPECT_FALSE(s.read("svc", "acc").ok());
    EXPECT_FALSE(s.present("svc", "acc").ok());
    EXPECT_FALSE(s.remove("svc", "acc").ok());
    s.fail_with("");
    EXPECT_EQ(s.read("svc", "acc")->value_or(""), "secret");
}

// With no reachable bus every operation fails with libsecret's own text, and nothing is
// kept anywhere else. Runs in a fresh process (libsecret keeps one connection per process).
TEST(SecretServiceStoreDeathTest, UnreachableBusPassesTheStoreErrorThrough) {
    // The threadsafe style runs the death-test body in a freshly started copy of the test binary,
    // so no Secret Service connection made by earlier tests can be reused.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantrel-no-bus", 1);
            auto s = make_secret_service_store(kTestSchema);
            const auto stored = s->store("com.corvella.browser.test", "openai", "sk-must-not-leak");
            const auto read = s->read("com.corvella.browser.test", "openai");
            const auto present = s->present("com.corvella.browser.test", "openai");
            const bool all_failed = !stored.ok() && !read.ok() && !present.ok();
            const bool leaked = stored.error().find("sk-must") != std::string::npos;
            std::fprintf(stderr, "store error: %s\n", stored.error().c_str());
            std::exit(all_failed && !leaked && !stored.error().empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "store error: .*(connect|No such file|nonexistent)");
}

}  // namespace
}  // namespace vantrel::secrets

namespace vantrel::secrets {

// keyring_error_text turns a raw error plus the locked and cancelled flags into text: a dismissed
// prompt or the cancelled flag gives kKeyringDismissed, a locked collection by message or flag
// gives kKeyringLocked, and anything else passes through unchanged.
TEST(KeyringErrors, ADismissedOrLockedKeyringIsASentenceNeverAnObjectPath) {
    struct Case {
        std::string message;
        bool locked, cancelled;
        std::string_view expected;
    };
    const std::vector<Case> cases = {
        {"Prompt /org/freedesktop/secrets/prompt/u12 was dismissed", false, false, kKeyringDismissed},
        {"The operation was cancelled", false, true, kKeyringDismissed},
        {"Cannot create an item in a locked collection", false, false, kKeyringLocked},
        {"Collection is locked", true, false, kKeyringLocked},
        {"Could not connect: No such file or directory", false, false, "Could not connect: No such file or directory"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyring_error_text(c.message, c.locked, c.cancelled), c.expected) << c.message;
}
}  // namespace vantrel::secrets
