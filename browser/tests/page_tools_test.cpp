/*
 * Tests the page tool commands (inspector picker, official extensions, site permission switches
 * and saved logins) through a real Dispatcher. It also tests the plain helpers for feature
 * answers, login hosts and stored login values. FakeTabs plays both the tab host and the page tool
 * host. Per tab, it records the scripts run, their script world and the applied switches, and it
 * can refuse evaluation or address reads with chosen text. The PageTools fixture registers the
 * commands with an in-memory credential store and an inline executor, and call() returns the
 * command's result or its rejection under an error key.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "browser/logins.h"
#include "browser/page_scripts.h"
#include "browser/page_tools.h"
#include "browser/site_permissions.h"
#include "shell/testing/dispatch.h"

using namespace vantrel;
using namespace vantrel::browser;

namespace {

// Tab webviews by label with the address each shows and the scripts evaluated in it.
struct FakeTabs final : TabHost, PageToolHost {
    // One tab's state: its current address, its scripts in evaluation order, the switches last
    // enforced (none until applied) and the world each script ran in, kept parallel to scripts.
    struct Tab {
        std::string address;
        std::vector<std::string> scripts;
        std::optional<SitePermissions> switches;
        std::vector<ScriptWorld> worlds;
    };
    // std::less<> lets lookups take string_view labels without building a string.
    std::map<std::string, Tab, std::less<>> tabs;
    std::string refuse_script;   // the shell's text for a refused evaluation
    std::string refuse_address;  // the shell's text for an unreadable address
    // Counts the work passed to on_ui_thread, which runs that work at once on the calling thread.
    int ui_calls = 0;

    Reply on_ui_thread(const std::function<Reply()>& work) override {
        ++ui_calls;
        return work();
    }
    bool has_main_window() override { return true; }
    bool exists(std::string_view label) override { return tabs.count(label) != 0; }
    // Tab creation, navigation, layout, reload, close and native pages all return an error, so any
    // use of them by these commands would show up as a failure.
    Status create_tab(const NewTab&) override { return error("not used"); }
    Status navigate(std::string_view, std::string_view) override { return error("not used"); }
    Status set_bounds(std::string_view, const Bounds&) override { return error("not used"); }
    Status set_visible(std::string_view, bool) override { return error("not used"); }
    Status run_script(std::string_view label, std::string_view script, ScriptWorld world) override {
        // A non-empty refuse text makes every evaluation fail with that text before anything is
        // recorded.
        if (!refuse_script.empty()) return error(refuse_script);
        // The lookup result is used directly, so only labels added with open() should reach here.
        tabs.find(label)->second.scripts.emplace_back(script);
        tabs.find(label)->second.worlds.push_back(world);
        return {};
    }
    Status reload(std::string_view) override { return error("not used"); }
    Status close(std::string_view) override { return error("not used"); }
    Status open_native_page(const NewNativePage&) override { return error("not used"); }
    std::vector<std::string> labels() override { return {}; }

    Result<std::string> current_address(std::string_view label) override {
        if (!refuse_address.empty()) return error(refuse_address);
        return tabs.find(label)->second.address;
    }
    void enforce_switches(std::string_view label, const SitePermissions& switches) override {
        tabs.find(label)->second.switches = switches;
    }
};

class PageTools : public ::testing::Test {
protected:
    FakeTabs tabs;
    secrets::MemoryCredentialStore store;
    doubles::InlineExecutor executor;
    Dispatcher dispatcher{executor};

    // The same FakeTabs fills both host roles, so the commands see exactly the tabs the tests
    // open.
    void SetUp() override { register_page_tools_commands(dispatcher, PageToolsDeps{tabs, tabs, store}); }

    void open(const std::string& tab_id, const std::string& address) {
        // Tabs are stored under a browser_ prefix, the label the commands form from tabId.
        tabs.tabs["browser_" + tab_id] = FakeTabs::Tab{address, {}, std::nullopt};
    }
    const std::vector<std::string>& scripts(const std::string& tab_id) {
        return tabs.tabs.at("browser_" + tab_id).scripts;
    }

    // The reply, or the rejection text under "error".
    Json call(std::string_view command, Json args) {
        auto responder = std::make_shared<doubles::CapturedReply>();
        dispatcher.dispatch_value(command, std::move(args), responder);
        // A rejection is wrapped under error, so cases can compare it with err().
        if (responder->rejection) return Json{{"error", *responder->rejection}};
        EXPECT_TRUE(responder->result.has_value()) << command;
        // A reply with no result fails the expectation and yields a null Json.
        return responder->result.value_or(Json());
    }
    static Json err(std::string_view message) { return Json{{"error", message}}; }

    Json save(const std::string& tab_id, const std::string& user, const std::string& password) {
        return call("browser_save_login", {{"tabId", tab_id}, {"username", user}, {"password", password}});
    }
    Json autofill(const std::string& tab_id) { return call("browser_autofill_login", {{"tabId", tab_id}}); }
    // Reads the login stored for a host account under the login service; value() assumes the read
    // itself succeeds.
    std::optional<std::string> stored(std::string_view account) { return store.read(kLoginService, account).value(); }
};

}  // namespace

// Empty and 81-character ids are invalid. An unknown tab is refused before the extension id is
// looked at, so a gone tab with an unknown extension still reports the tab. The inspector says not
// found where the other commands say unavailable.
TEST_F(PageTools, PickerAndExtensionsRefuseInTheirOwnWords) {
    open("t", "https://example.com/");
    struct Case {
        std::string command;
        Json args;
        Json reply;
    };
    const Case cases[] = {
        {"browser_start_inspector", {{"tabId", ""}}, err("Invalid browser tab identifier.")},
        {"browser_start_inspector", {{"tabId", "gone"}}, err("Browser tab not found.")},
        {"browser_run_official_extension",
         {{"tabId", std::string(81, 'x')}, {"extensionId", "clean"}},
         err("Invalid browser tab identifier.")},
        {"browser_run_official_extension",
         {{"tabId", "gone"}, {"extensionId", "clean"}},
         err("Browser tab unavailable.")},
        {"browser_run_official_extension",
         {{"tabId", "gone"}, {"extensionId", "Reader"}},
         err("Browser tab unavailable.")},
        {"browser_run_official_extension",
         {{"tabId", "t"}, {"extensionId", "Reader"}},
         err("Unknown official extension.")},
        {"browser_apply_site_permissions",
         {{"tabId", "gone"}, {"permissions", Json::array({true, true, true, true, true})}},
         err("Browser tab unavailable.")},
    };
    for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args), c.reply) << c.command << " " << c.args.dump();
    // Switches that are not five booleans never reach the handler.
    for (const Json& bad : {Json::array({1, 1, 1, 1, 1}), Json::array({true, true, true, true}),
                            Json::parse(R"({"camera":true,"microphone":true,"location":true,"notifications":true})")}) {
        const Json reply = call("browser_apply_site_permissions", {{"tabId", "t"}, {"permissions", bad}});
        ASSERT_TRUE(reply.contains("error")) << bad.dump();
        EXPECT_NE(reply["error"].get<std::string>().find("permissions"), std::string::npos) << reply.dump();
    }
    // None of the refused calls evaluated a script or enforced switches.
    EXPECT_TRUE(scripts("t").empty());
    EXPECT_FALSE(tabs.tabs.at("browser_t").switches);
}

// Each tool evaluates its exact script once, in call order. A refused evaluation returns the
// shell's text as the rejection.
TEST_F(PageTools, ToolsEvaluateTheirScriptInTheTab) {
    open("t", "https://example.com/");
    EXPECT_EQ(call("browser_start_inspector", {{"tabId", "t"}}), Json());
    for (std::string id : {"clean", "contrast", "reader"})
        EXPECT_EQ(call("browser_run_official_extension", {{"tabId", "t"}, {"extensionId", id}}), Json());
    EXPECT_EQ(scripts("t"),
              (std::vector<std::string>{picker_script(), *official_extension_script("clean"),
                                        *official_extension_script("contrast"), *official_extension_script("reader")}));
    // None of them runs where the page's own scripts could reach into it.
    EXPECT_EQ(tabs.tabs.at("browser_t").worlds, std::vector<ScriptWorld>(4, ScriptWorld::Isolated));
    tabs.refuse_script = "The page is closing.";
    EXPECT_EQ(call("browser_start_inspector", {{"tabId", "t"}}), err("The page is closing."));
    EXPECT_EQ(call("browser_run_official_extension", {{"tabId", "t"}, {"extensionId", "clean"}}),
              err("The page is closing."));
}

// The object form reads each switch by name, in any key order, ignoring extra keys. The array form
// reads them as camera, microphone, location, notifications, clipboard. Both reach
// enforce_switches and produce one guard script.
TEST_F(PageTools, SwitchesAsObjectOrArrayReachTheGuardAndTheNativeSide) {
    open("t", "https://example.com/");
    const SitePermissions expected{true, false, true, false, true};
    const Json forms[] = {
        Json::parse(
            R"({"clipboard":true,"notifications":false,"location":true,"microphone":false,"camera":true,"x":1})"),
        Json::array({true, false, true, false, true}),
    };
    for (const auto& form : forms) {
        // The tab is reset so that each form is checked from a clean state.
        tabs.tabs.at("browser_t") = FakeTabs::Tab{"https://example.com/", {}, std::nullopt};
        EXPECT_EQ(call("browser_apply_site_permissions", {{"tabId", "t"}, {"permissions", form}}), Json())
            << form.dump();
        EXPECT_EQ(tabs.tabs.at("browser_t").switches, expected) << form.dump();
        EXPECT_EQ(scripts("t"), std::vector<std::string>{permission_guard_script(expected)}) << form.dump();
        // The guard replaces the page's own entry points, so it runs beside them.
        EXPECT_EQ(tabs.tabs.at("browser_t").worlds, std::vector<ScriptWorld>{ScriptWorld::Page});
    }
}

// With no switches applied, or with the needed switch off, a request is refused; with it on, the
// request goes to the user. Camera and microphone together need both switches. Features without a
// switch are refused even when every switch is on.
TEST(SitePermissionsNative, FeatureRequestsFollowTheSwitches) {
    const SitePermissions camera_only{true, false, false, false, false};
    const SitePermissions all_on{true, true, true, true, true};
    const SitePermissions all_off{};
    using F = PageFeature;
    using A = FeatureAnswer;
    struct Case {
        std::optional<SitePermissions> switches;
        F feature;
        A answer;
    };
    const Case cases[] = {
        {std::nullopt, F::Camera, A::Refuse},  // nothing applied to the tab yet
        {std::nullopt, F::Notifications, A::Refuse},
        {all_off, F::Camera, A::Refuse},
        {all_off, F::Location, A::Refuse},
        {camera_only, F::Camera, A::AskUser},
        {camera_only, F::Microphone, A::Refuse},
        {camera_only, F::CameraAndMicrophone, A::Refuse},
        {all_on, F::CameraAndMicrophone, A::AskUser},
        {all_on, F::Location, A::AskUser},
        {all_on, F::Notifications, A::AskUser},
        {all_on, F::Other, A::Refuse},  // screen capture and the like have no switch
    };
    for (const auto& c : cases) EXPECT_EQ(feature_answer(c.switches, c.feature), c.answer) << int(c.feature);
    // Clipboard access and paste both follow the clipboard switch alone.
    EXPECT_TRUE(clipboard_access(all_on).access && clipboard_access(all_on).paste);
    EXPECT_FALSE(clipboard_access(camera_only).access || clipboard_access(camera_only).paste);
    // The question names the origin and the feature in words.
    EXPECT_EQ(feature_question("https://meet.example", F::CameraAndMicrophone),
              "Allow https://meet.example to use your camera and microphone?");
}

// website_host lowers the case of the host, drops the port and path, converts Unicode names to
// their ASCII form and keeps the brackets of IPv6. It accepts unknown schemes that have a host.
// Addresses with no host give one fixed error.
TEST(LoginHosts, WebsiteHostOfAnAddress) {
    struct Case {
        std::string address;
        std::string host;  // or the error
        bool ok;
    };
    const Case cases[] = {
        {"https://Shop.Example.COM:8443/login?x=1", "shop.example.com", true},
        {"http://shop.example.com/", "shop.example.com", true},
        {"https://bücher.example/", "xn--bcher-kva.example", true},
        {"http://127.0.0.1:8080/", "127.0.0.1", true},
        {"http://[::1]:8080/", "[::1]", true},
        {"foo://Opaque.Host/x", "opaque.host", true},
        {"about:blank", "This page has no website host.", false},
        {"data:text/html,hi", "This page has no website host.", false},
        {"file:///etc/passwd", "This page has no website host.", false},
    };
    for (const auto& c : cases) {
        auto host = website_host(c.address);
        ASSERT_EQ(host.ok(), c.ok) << c.address;
        EXPECT_EQ(c.ok ? *host : host.error(), c.host) << c.address;
    }
    // An address that fails to parse returns the parser's message, which is checked only for its
    // final full stop.
    auto unparsable = website_host("http://");
    ASSERT_FALSE(unparsable.ok());
    EXPECT_TRUE(unparsable.error().ends_with(".")) << unparsable.error();
}

// Surrounding whitespace is trimmed and the case lowered. Empty, blank, or longer than 253 bytes
// is invalid: 253 bytes pass and 254 fail.
TEST(LoginHosts, AccountIsTheTrimmedLowerCaseHostOfAtMost253Bytes) {
    EXPECT_EQ(*login_account("  Shop.Example.COM \t"), "shop.example.com");
    EXPECT_EQ(*login_account(std::string(253, 'a')), std::string(253, 'a'));
    for (const std::string& host : {std::string(), std::string("   "), std::string(254, 'a')})
        EXPECT_EQ(login_account(host).error(), "Invalid website host.") << host.size();
}

TEST(LoginValues, StoredValueKeepsThePasswordAsTypedAndTrimsTheUserName) {
    // Only the user name is trimmed; a password of spaces is kept as typed. Keys come out in
    // alphabetical order.
    EXPECT_EQ(*encode_login("  alice \n", "   "), R"({"password":"   ","username":"alice"})");
    EXPECT_EQ(*encode_login("jürgen", "pässwörd \"q\" \\ 🔑"),
              "{\"password\":\"pässwörd \\\"q\\\" \\\\ 🔑\",\"username\":\"jürgen\"}");
    // A blank user name or an empty password is refused with one message.
    for (auto [user, password] : {std::pair{"   ", "pw"}, std::pair{"bob", ""}, std::pair{"", ""}})
        EXPECT_EQ(encode_login(user, password).error(), "Username and password are required.") << user;
    // Encoding then decoding gives back the trimmed user name and the exact password, even with
    // quotes, backslashes and script-breaking text.
    for (const std::string& password : {std::string("   "), std::string("a\"b\\c</script>\u2028")}) {
        auto login = decode_login(*encode_login(" bob ", password));
        ASSERT_TRUE(login.ok());
        EXPECT_EQ(login->username, "bob");
        EXPECT_EQ(login->password, password);
    }
}

// Decode errors must never contain the stored text. Malformed JSON gives the parser's own message.
// Well-formed JSON without a non-empty string user name and password gives a fixed message.
TEST(LoginValues, UnreadableValuesNeverQuoteTheValue) {
    struct Case {
        std::string stored;
        std::string error;  // "" for the parser's own text
    };
    const Case cases[] = {
        {"hunter2secret", ""},
        {R"({"password":"hunter2secret","username":)", ""},
        {R"({"password":"hunter2secret" "username":"bob"})", ""},
        {R"({"password":"hunter2secret\q","username":"bob"})", ""},  // the reader stops inside the password
        {"{\"password\":\"hunter2secret\n\",\"username\":\"bob\"}", ""},
        {R"({"password":"hunter2secret"})", "Saved login is incomplete."},
        {R"({"password":"hunter2secret","username":""})", "Saved login is incomplete."},
        {R"({"password":"","username":"bob"})", "Saved login is incomplete."},
        {R"({"password":"hunter2secret","username":7})", "Saved login is incomplete."},
        {R"(["hunter2secret","bob"])", "Saved login is incomplete."},
        {R"("hunter2secret")", "Saved login is incomplete."},
    };
    for (const auto& c : cases) {
        auto login = decode_login(c.stored);
        ASSERT_FALSE(login.ok()) << c.stored;
        if (c.error.empty()) {
            // Parser messages are checked only by their prefix, their final full stop and the
            // absence of the secret.
            EXPECT_TRUE(login.error().starts_with("[json.exception.parse_error.")) << login.error();
            EXPECT_TRUE(login.error().ends_with(".")) << login.error();
        } else {
            EXPECT_EQ(login.error(), c.error);
        }
        EXPECT_EQ(login.error().find("hunter2"), std::string::npos) << login.error();
    }
}

// Logins are keyed by host alone, so a save from one tab fills another tab on the same host with a
// different scheme and port. Autofill replies with the host and runs autofill_script with the
// decoded values.
TEST_F(PageTools, SavedLoginIsFilledIntoAnyTabOfTheSameHost) {
    open("a", "https://Shop.Example.COM/login");
    open("b", "http://shop.example.com:8080/account");
    EXPECT_EQ(save("a", "  alice ", "s3cret \"pw\""), Json());
    EXPECT_EQ(stored("shop.example.com"), R"({"password":"s3cret \"pw\"","username":"alice"})");
    EXPECT_EQ(autofill("b"), Json("shop.example.com"));
    EXPECT_EQ(scripts("b"), std::vector<std::string>{autofill_script("shop.example.com", "alice", "s3cret \"pw\"")});
    // Saving again from an upper-case address replaces the one entry.
    open("c", "https://SHOP.example.com/");
    // A second save under the same host overwrites the entry, and a password of one space is
    // accepted.
    EXPECT_EQ(save("c", "bob", " "), Json());
    EXPECT_EQ(stored("shop.example.com"), R"({"password":" ","username":"bob"})");
    EXPECT_GE(executor.serial_runs, 3);  // the credential store is never used on the calling thread
}

TEST_F(PageTools, LoginRefusals) {
    open("blank", "about:blank");
    open("shop", "https://shop.example.com/");
    open("other", "https://other.example.com/");
    struct Case {
        Json reply;
        Json expected;
    };
    // Each reply is computed while the array is built, in order, so every save and autofill runs
    // before the comparisons below.
    const Case cases[] = {
        {save("", "u", "p"), err("Invalid browser tab identifier.")},
        {save("gone", "u", "p"), err("Browser tab unavailable.")},
        {save("blank", "u", "p"), err("This page has no website host.")},
        {save("shop", " \t", "p"), err("Username and password are required.")},
        {save("shop", "u", ""), err("Username and password are required.")},
        {autofill("gone"), err("Browser tab unavailable.")},
        {autofill("blank"), err("This page has no website host.")},
        {autofill("other"), err("No saved login for this website.")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.reply, c.expected);
    // None of the refused saves wrote a login.
    EXPECT_EQ(stored("shop.example.com"), std::nullopt);
    EXPECT_TRUE(scripts("other").empty());
}

// Address and evaluation failures come back as the shell's text. A store failure rejects a save
// with the store's text but makes autofill report no saved login. A stored value with a bad escape
// gives an error that does not quote the password.
TEST_F(PageTools, StoreAndShellFailuresPassThroughWithoutTheSecret) {
    open("shop", "https://shop.example.com/");
    ASSERT_EQ(save("shop", "alice", "hunter2secret"), Json());

    tabs.refuse_address = "The page has gone away.";
    EXPECT_EQ(autofill("shop"), err("The page has gone away."));
    tabs.refuse_address.clear();

    tabs.refuse_script = "Script evaluation refused.";
    EXPECT_EQ(autofill("shop"), err("Script evaluation refused."));
    tabs.refuse_script.clear();

    // While the store fails, a read looks like a login that was never saved.
    store.fail_with("The keyring is locked.");
    EXPECT_EQ(save("shop", "alice", "other"), err("The keyring is locked."));
    EXPECT_EQ(autofill("shop"), err("No saved login for this website."));
    store.fail_with("");

    // The unreadable value is written straight into the store, so autofill reaches decode_login's
    // error path.
    ASSERT_TRUE(
        store.store(kLoginService, "shop.example.com", R"({"password":"hunter2secret\q","username":"a"})").ok());
    const Json reply = autofill("shop");
    ASSERT_TRUE(reply.contains("error"));
    EXPECT_EQ(reply["error"].get<std::string>().find("hunter2"), std::string::npos) << reply.dump();
}
