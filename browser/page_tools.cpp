/*
 * Turns the page tool commands into scripts run in a tab's webview. Each command maps the tab
 * identifier to a label with tab_label, checks that the tab exists and returns the first failing
 * step's error through TRY. The login commands read the tab's host on the webviews' thread and use
 * the credential store on the calling thread. Autofill then goes back to the webviews' thread to
 * run the filler.
 */
#include "browser/page_tools.h"

#include "browser/logins.h"
#include "browser/page_scripts.h"

namespace vantrel::browser {
namespace {

Reply start_inspector(const PageToolsDeps& s, const Args& args) {
    auto label = tab_label(args.string("tabId"));
    TRY(label);
    if (!s.tabs.exists(*label)) return error(std::string(kTabNotFound));
    // The isolated world keeps the picker apart from the page's variables and functions, so the
    // page can neither call nor alter it.
    TRY(s.tabs.run_script(*label, picker_script(), ScriptWorld::Isolated));
    return Json();
}

Reply run_official_extension(const PageToolsDeps& s, const Args& args) {
    auto label = tab_label(args.string("tabId"));
    TRY(label);
    if (!s.tabs.exists(*label)) return error(std::string(kTabUnavailable));
    auto script = official_extension_script(args.string("extensionId"));
    if (!script) return error(std::string(kUnknownExtension));
    TRY(s.tabs.run_script(*label, *script, ScriptWorld::Isolated));
    return Json();
}

Reply apply_site_permissions(const PageToolsDeps& s, const Args& args) {
    auto label = tab_label(args.string("tabId"));
    TRY(label);
    const SitePermissions switches = args.permissions("permissions");
    if (!s.tabs.exists(*label)) return error(std::string(kTabUnavailable));
    // The native enforcement is updated before the script runs, so the engine's own feature
    // requests follow the new switches even when the script fails or the page gets round it.
    s.pages.enforce_switches(*label, switches);
    // The page's world is required here because the guard replaces entry points that the page's
    // own scripts call.
    TRY(s.tabs.run_script(*label, permission_guard_script(switches), ScriptWorld::Page));
    return Json();
}

// The website host of the tab's current address, read on the webviews' thread.
Result<std::string> tab_website_host(const PageToolsDeps& s, const std::string& label) {
    Reply host = s.tabs.on_ui_thread([&]() -> Reply {
        if (!s.tabs.exists(label)) return error(std::string(kTabUnavailable));
        auto address = s.pages.current_address(label);
        TRY(address);
        auto host = website_host(*address);
        TRY(host);
        return Json(*host);
    });
    // A failed lookup ends here with its error: a closed tab, an unreadable address or no website
    // host. Otherwise the reply holds the host as a JSON string.
    TRY(host);
    return host->get<std::string>();
}

Reply save_login(const PageToolsDeps& s, const Args& args) {
    auto label = tab_label(args.string("tabId"));
    TRY(label);
    auto host = tab_website_host(s, *label);
    TRY(host);
    auto value = encode_login(args.string("username"), args.string("password"));
    TRY(value);
    auto account = login_account(*host);
    TRY(account);
    TRY(s.store.store(kLoginService, *account, *value));
    return Json();
}

Reply autofill_login(const PageToolsDeps& s, const Args& args) {
    auto label = tab_label(args.string("tabId"));
    TRY(label);
    auto host = tab_website_host(s, *label);
    TRY(host);
    auto account = login_account(*host);
    TRY(account);
    auto stored = s.store.read(kLoginService, *account);
    // A failed read and a missing entry give the same reply.
    if (!stored || !stored->has_value()) return error(std::string(kNoSavedLogin));
    auto login = decode_login(**stored);
    TRY(login);
    // The script compares the document's host with the account first, so a navigation
    // since the address was read fills nothing.
    const std::string script = autofill_script(*account, login->username, login->password);
    // The tab may have closed while the store was read, so its existence is checked again on the
    // webviews' thread right before the script runs.
    return s.tabs.on_ui_thread([&]() -> Reply {
        if (!s.tabs.exists(*label)) return error(std::string(kTabUnavailable));
        TRY(s.tabs.run_script(*label, script, ScriptWorld::Isolated));
        return Json(*host);
    });
}

}  // namespace

void register_page_tools_commands(Dispatcher& dispatcher, PageToolsDeps deps) {
    // Each handler keeps its own copy of deps, which holds only references. The placement is
    // Caller unless one is given.
    auto add = [&](std::string_view name, auto fn, Placement placement = Placement::Caller) {
        dispatcher.add(
            name, [deps, fn](const Args& args) -> Reply { return fn(deps, args); }, placement);
    };
    add("browser_start_inspector", start_inspector);
    add("browser_run_official_extension", run_official_extension);
    add("browser_apply_site_permissions", apply_site_permissions);
    add("browser_save_login", save_login, Placement::Serial);
    add("browser_autofill_login", autofill_login, Placement::Serial);
}

}  // namespace vantrel::browser
