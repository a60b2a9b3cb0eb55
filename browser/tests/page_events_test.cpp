/*
 * Tests the event side of browser tabs and native page windows. tab_action maps toolbar words to a
 * reload or a script, and tab_title and native_window_title clean up titles. TabEvents and
 * NativePageEvents turn engine callbacks into named JSON events. Each event test wires a
 * RecordedEvents sink and a FixedClock into the object, drives the callbacks in the engine's
 * order, and compares the recorded pairs exactly, including key order. Navigation callbacks return
 * whether the engine may go on, and only committed addresses produce navigated events.
 */
#include <gtest/gtest.h>

#include <string>

#include "browser/page_events.h"
#include "browser/tests/fakes.h"

using namespace vantrel;
using namespace vantrel::browser;
using fakes::FixedClock;
using fakes::RecordedEvents;
using Sent = std::vector<std::pair<std::string, std::string>>;

// Matching is exact: a different case, a trailing space, empty input or a raw script string gives
// no action. reload is its own kind with an empty script; every other word is a Script action
// carrying the JavaScript to evaluate.
TEST(TabActions, ExactNamesOnly) {
    struct Case {
        std::string action;
        std::optional<TabAction::Kind> kind;
        std::string script;
    };
    const Case cases[] = {
        {"back", TabAction::Kind::Script, "history.back()"},
        {"forward", TabAction::Kind::Script, "history.forward()"},
        {"reload", TabAction::Kind::Reload, ""},
        {"stop", TabAction::Kind::Script, "window.stop()"},
        {"mute", TabAction::Kind::Script,
         "document.querySelectorAll('audio,video').forEach((node) => { node.muted = true; });"},
        {"unmute", TabAction::Kind::Script,
         "document.querySelectorAll('audio,video').forEach((node) => { node.muted = false; });"},
        {"Back", std::nullopt, ""},
        {"back ", std::nullopt, ""},
        {"", std::nullopt, ""},
        {"history.back()", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto got = tab_action(c.action);
        // Presence is checked first with ASSERT, so a mismatch stops this case before c.kind is
        // dereferenced.
        ASSERT_EQ(got.has_value(), c.kind.has_value()) << c.action;
        if (!got) continue;
        EXPECT_EQ(got->kind, *c.kind) << c.action;
        EXPECT_EQ(got->script, c.script) << c.action;
    }
}

// A title made only of whitespace, counting Unicode spaces, gives neither a tab title nor a window
// title. Other titles keep their spaces. The tab title is cut to 120 scalar values and the window
// title to the fixed prefix plus 80, so a four-byte emoji is never split.
TEST(Titles, BlankTitlesAreDroppedLongOnesCutByScalarValue) {
    const std::string emoji = "😀";  // one scalar value, four bytes, two UTF-16 units
    struct Case {
        std::string title;
        std::optional<std::string> tab;
        std::optional<std::string> window;
    };
    const Case cases[] = {
        {"", std::nullopt, std::nullopt},
        {"   \t\xE3\x80\x80", std::nullopt, std::nullopt},  // ideographic space counts as blank
        {"  Hello ", "  Hello ", "Corvella Browser -   Hello "},
        {std::string(300, 'a'), std::string(120, 'a'), "Corvella Browser - " + std::string(80, 'a')},
        {[&] {
             // 130 emoji make 520 bytes, so the 120-value cut keeps 480 bytes and must land on
             // code point boundaries.
             std::string s;
             for (int i = 0; i < 130; ++i) s += emoji;
             return s;
         }(),
         [&] {
             std::string s;
             for (int i = 0; i < 120; ++i) s += emoji;
             return s;
         }(),
         [&] {
             std::string s = "Corvella Browser - ";
             for (int i = 0; i < 80; ++i) s += emoji;
             return s;
         }()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tab_title(c.title), c.tab) << c.title;
        EXPECT_EQ(native_window_title(c.title), c.window) << c.title;
    }
}

// on_navigation allows http and about:blank and refuses the old report scheme, mailto and file
// addresses. It sends no event itself.
TEST(TabPageEvents, NavigationDecisionsAndTheirEvents) {
    RecordedEvents events;
    FixedClock clock;
    TabEvents tab("news site", events, clock);

    EXPECT_TRUE(tab.on_navigation("http://127.0.0.1:9/a"));
    EXPECT_TRUE(tab.on_navigation("about:blank"));
    // A page navigating to the old report address opens nothing: reports come only from
    // the bridge's own console, with the page's key.
    EXPECT_FALSE(tab.on_navigation("corvella-inspect://open?selector=%23main"));
    EXPECT_FALSE(tab.on_navigation("mailto:a@example.com"));  // silently
    EXPECT_FALSE(tab.on_navigation("file:///etc/passwd"));
    // Allowed navigations are reported once the page shows them, not before.
    EXPECT_EQ(events.sent, Sent{});
    tab.on_committed("http://127.0.0.1:9/a");
    tab.on_committed("http://127.0.0.1:9/a");  // the same address again: nothing new
    tab.on_committed("about:blank");
    // A committed address that on_navigation would refuse gives no event, and neither does an
    // empty one.
    tab.on_committed("file:///etc/passwd");
    tab.on_committed("");
    EXPECT_EQ(events.sent, (Sent{
                               {"browser-tab-navigated", R"({"tab_id":"news site","url":"http://127.0.0.1:9/a"})"},
                               {"browser-tab-navigated", R"({"tab_id":"news site","url":"about:blank"})"},
                           }));
}

// on_console_line reports only a line made of the prefix, the given key, one space and then a
// selector, and it returns whether it reported. A missing space, a key of the wrong content or a
// shortened key gives no event.
TEST(TabPageEvents, OnlyReportsCarryingThePageKeyOpenTheInspector) {
    RecordedEvents events;
    FixedClock clock;
    TabEvents tab("t1", events, clock);
    // A fixed page key; the cases only need lines to carry this exact string or differ from it.
    const std::string key = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    struct Case {
        std::string line;
        bool report;
    };
    const Case cases[] = {
        {"vantrel-inspect:" + key + " #main", true},
        {"vantrel-inspect:" + key + " ul>li:nth-of-type(2) a b", true},
        {"vantrel-inspect:" + key + " ", true},  // the selector path may be empty
        {"vantrel-inspect:" + key, false},
        {"vantrel-inspect:" + key + "#main", false},
        {"vantrel-inspect:" + std::string(key.size(), '0') + " #main", false},
        {"vantrel-inspect:" + key.substr(1) + " #main", false},
        {"vantrel-inspect: #main", false},
        {"hello " + key, false},
        {"", false},
    };
    // Each reported line sends browser-inspect-requested, with everything after the separating
    // space as the selector, unchanged.
    for (const auto& c : cases) EXPECT_EQ(tab.on_console_line(c.line, key), c.report) << c.line;
    EXPECT_FALSE(tab.on_console_line("vantrel-inspect: #main", ""));  // a page without a key reports nothing
    EXPECT_EQ(events.sent,
              (Sent{
                  {"browser-inspect-requested", R"({"tab_id":"t1","selector":"#main"})"},
                  {"browser-inspect-requested", R"({"tab_id":"t1","selector":"ul>li:nth-of-type(2) a b"})"},
                  {"browser-inspect-requested", R"({"tab_id":"t1","selector":""})"},
              }));
}

// A navigation that ends in a download sends load and download events but never
// browser-tab-navigated, because nothing is committed.
TEST(TabPageEvents, ANavigationThatTurnsIntoADownloadNeverBecomesTheTabsAddress) {
    RecordedEvents events;
    FixedClock clock;
    TabEvents tab("t1", events, clock);
    // A page is committed first and its event cleared, so the checks below see only the download
    // sequence.
    tab.on_committed("https://site.test/page");
    events.sent.clear();

    // The engine's order for a link to a file: allow, load started, download, load ended without a page.
    EXPECT_TRUE(tab.on_navigation("https://files.test/report.pdf"));
    EXPECT_TRUE(tab.on_load("https://files.test/report.pdf", LoadPhase::Started));
    tab.on_download("https://files.test/report.pdf", "/home/u/Downloads/report.pdf");
    EXPECT_TRUE(tab.on_load("https://files.test/report.pdf", LoadPhase::Stopped));
    // No navigated event may appear anywhere, and the last event must be the stopped load.
    for (const auto& [name, payload] : events.sent) EXPECT_NE(name, "browser-tab-navigated") << payload;
    EXPECT_EQ(events.sent.back(),
              (std::pair<std::string, std::string>{
                  "browser-tab-load", R"({"tab_id":"t1","url":"https://files.test/report.pdf","phase":"stopped"})"}));
}

// Failed loads carry the engine's error text and a certificate flag. on_key forwards only the keys
// it treats as browser shortcuts.
TEST(TabPageEvents, FailedLoadsCarryTheEnginesReasonAndBrowserKeysAreForwarded) {
    RecordedEvents events;
    FixedClock clock;
    TabEvents tab("t1", events, clock);
    // The braced third argument is the engine's reason text and whether the failure is a
    // certificate problem; they are written as error and certificate.
    EXPECT_TRUE(tab.on_load("https://expired.test/", LoadPhase::Failed, {"The certificate has expired.", true}));
    EXPECT_TRUE(tab.on_load("https://down.test/", LoadPhase::Failed, {"Connection refused", false}));
    tab.on_key("Ctrl+T");
    tab.on_key("Alt+Left");
    tab.on_key("Ctrl+Q");  // not a browser key
    EXPECT_EQ(
        events.sent,
        (Sent{
            {"browser-tab-load",
             R"({"tab_id":"t1","url":"https://expired.test/","phase":"failed","error":"The certificate has expired.","certificate":true})"},
            {"browser-tab-load",
             R"({"tab_id":"t1","url":"https://down.test/","phase":"failed","error":"Connection refused","certificate":false})"},
            {"browser-tab-key", R"({"tab_id":"t1","key":"Ctrl+T"})"},
            {"browser-tab-key", R"({"tab_id":"t1","key":"Alt+Left"})"},
        }));
}

// on_load returns false for refused addresses and sends nothing for them. Blank titles are
// dropped, but a repeated title is sent each time. Popups are reported as requests, and downloads
// as blocked with the fixed clock's time.
TEST(TabPageEvents, LoadsTitlesPopupsAndDownloads) {
    RecordedEvents events;
    FixedClock clock;
    TabEvents tab("t1", events, clock);

    EXPECT_TRUE(tab.on_load("http://127.0.0.1:9/", LoadPhase::Started));
    EXPECT_TRUE(tab.on_load("http://127.0.0.1:9/", LoadPhase::Finished));
    // The failed load that follows a cancelled navigation puts nothing in the tab.
    EXPECT_FALSE(tab.on_load("corvella-inspect://open?selector=x", LoadPhase::Finished));
    EXPECT_FALSE(tab.on_load("mailto:x@example.com", LoadPhase::Started));
    // A whitespace-only title sends no event.
    tab.on_title("  ");
    tab.on_title("Same");
    // Unlike repeated commits, a repeated title is not deduplicated.
    tab.on_title("Same");
    tab.on_new_window("http://127.0.0.1:9/popup");
    tab.on_download("http://127.0.0.1:9/file.bin", "/home/u/Downloads/file.bin");
    EXPECT_EQ(
        events.sent,
        (Sent{
            {"browser-tab-load", R"({"tab_id":"t1","url":"http://127.0.0.1:9/","phase":"started"})"},
            {"browser-tab-load", R"({"tab_id":"t1","url":"http://127.0.0.1:9/","phase":"finished"})"},
            {"browser-tab-title", R"({"tab_id":"t1","title":"Same"})"},
            {"browser-tab-title", R"({"tab_id":"t1","title":"Same"})"},
            {"browser-popup-requested", R"({"source_tab_id":"t1","url":"http://127.0.0.1:9/popup"})"},
            {"download-blocked",
             R"({"page_label":"t1","url":"http://127.0.0.1:9/file.bin","destination":"/home/u/Downloads/file.bin",)"
             R"("blocked_at":1700000000123,"reason":"Automatic download blocked. Use Download guard to assess, )"
             R"(quarantine, scan, then release manually."})"},
        }));
}

// NativePageEvents allows only https navigation. It refuses popups and downloads with a line to
// the log callback, and it returns the window title, or nullopt, in place of sending a title
// event. Only the navigated and download-blocked events are sent.
TEST(NativePageWindowEvents, HttpsOnlyAndLoggedRefusals) {
    RecordedEvents events;
    FixedClock clock;
    std::vector<std::string> log;
    // The lambda collects log lines in order, so the refused actions can be compared below.
    NativePageEvents page("page-example-com-5", events, clock, [&](const std::string& line) { log.push_back(line); });

    EXPECT_TRUE(page.on_navigation("https://example.com/a"));
    EXPECT_FALSE(page.on_navigation("http://example.com/plain"));  // silently
    page.on_new_window("https://example.com/popup");
    page.on_download("https://example.com/f.zip", "/tmp/f.zip");
    EXPECT_EQ(page.on_title("Docs"), "Corvella Browser - Docs");
    EXPECT_EQ(page.on_title(" "), std::nullopt);

    EXPECT_EQ(events.sent.size(), 2u);
    EXPECT_EQ(events.sent[0],
              (std::pair<std::string, std::string>{
                  "page-navigated",
                  R"({"page_label":"page-example-com-5","url":"https://example.com/a","at":1700000000123})"}));
    EXPECT_EQ(events.sent[1].first, "download-blocked");
    // The download-blocked payload is parsed, not compared whole; only its page_label is checked
    // here.
    EXPECT_EQ(Json::parse(events.sent[1].second)["page_label"], "page-example-com-5");
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Blocked popup from page-example-com-5 to https://example.com/popup",
                       "Blocked automatic download in page-example-com-5: https://example.com/f.zip -> /tmp/f.zip",
                   }));
}

// on_dialog sends the message as plain JSON text, with HTML left as written, together with the
// number given by the caller.
TEST(TabPageEvents, AnsweredBoxesGoToThePanelAsText) {
    RecordedEvents events;
    FixedClock clock;
    TabEvents tab("t1", events, clock);
    tab.on_dialog(DialogKind::Alert, "Hello <b>there</b>", 1);
    tab.on_dialog(DialogKind::Confirm, "Sure?", 2);
    // The message is cut to 1000 bytes, so the invalid byte placed after 1500 x's never reaches
    // the payload.
    tab.on_dialog(DialogKind::Prompt, std::string(1500, 'x') + "\xff", 3);
    ASSERT_EQ(events.sent.size(), 3u);
    EXPECT_EQ(events.sent[0], (std::pair<std::string, std::string>{
                                  "browser-page-dialog",
                                  R"({"tab_id":"t1","kind":"alert","message":"Hello <b>there</b>","number":1})"}));
    EXPECT_EQ(events.sent[1].second, R"({"tab_id":"t1","kind":"confirm","message":"Sure?","number":2})");
    EXPECT_EQ(events.sent[2].second,
              R"({"tab_id":"t1","kind":"prompt","message":")" + std::string(1000, 'x') + R"(","number":3})");
}
