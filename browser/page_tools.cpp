#include "browser/page_tools.h"

#include "browser/logins.h"
#include "browser/page_scripts.h"

namespace vantrel::browser {
namespace {

Reply start_inspector(const PageToolServices& s, const Args& args) {
    auto label = tab_label(args.string("tabId"));
    if (!label) return Error{label.error()};
    if (!s.tabs.exists(*label)) return error(std::string(kTabNotFound));
    if (auto st = s.tabs.run_script(*label, picker_script()); !st) return Error{st.error()};
    return Json();
}

Reply run_official_extension(const PageToolServices& s, const Args& args) {
    auto label = tab_label(args.string("tabId"));
    if (!label) return Error{label.error()};
    if (!s.tabs.exists(*label)) return error(std::string(kTabUnavailable));
    auto script = official_extension_script(args.string("extensionId"));
    if (!script) return error(std::string(kUnknownExtension));
    if (auto st = s.tabs.run_script(*label, *script); !st) return Error{st.error()};
    return Json();
}

Reply apply_site_permissions(const PageToolServices& s, const Args& args) {
    auto label = tab_label(args.string("tabId"));
    if (!label) return Error{label.error()};
    const SitePermissions switches = args.permissions("permissions");
    if (!s.tabs.exists(*label)) return error(std::string(kTabUnavailable));
    s.pages.enforce_switches(*label, switches);
    if (auto st = s.tabs.run_script(*label, permission_guard_script(switches)); !st) return Error{st.error()};
    return Json();
}

// The website host of the tab's current address, read on the webviews' thread.
Result<std::string> tab_website_host(const PageToolServices& s, const std::string& label) {
    Reply host = s.tabs.on_ui_thread([&]() -> Reply {
        if (!s.tabs.exists(label)) return error(std::string(kTabUnavailable));
        auto address = s.pages.current_address(label);
        if (!address) return Error{address.error()};
        auto host = website_host(*address);
        if (!host) return Error{host.error()};
        return Json(*host);
    });
    if (!host) return Error{host.error()};
    return host->get<std::string>();
}

Reply save_login(const PageToolServices& s, const Args& args) {
    auto label = tab_label(args.string("tabId"));
    if (!label) return Error{label.error()};
    auto host = tab_website_host(s, *label);
    if (!host) return Error{host.error()};
    auto value = encode_login(args.string("username"), args.string("password"));
    if (!value) return Error{value.error()};
    auto account = login_account(*host);
    if (!account) return Error{account.error()};
    if (auto st = s.store.store(kLoginService, *account, *value); !st) return Error{st.error()};
    return Json();
}

Reply autofill_login(const PageToolServices& s, const Args& args) {
    auto label = tab_label(args.string("tabId"));
    if (!label) return Error{label.error()};
    auto host = tab_website_host(s, *label);
    if (!host) return Error{host.error()};
    auto account = login_account(*host);
    if (!account) return Error{account.error()};
    auto stored = s.store.read(kLoginService, *account);
    if (!stored || !stored->has_value()) return error(std::string(kNoSavedLogin));
    auto login = decode_login(**stored);
    if (!login) return Error{login.error()};
    // The script compares the document's host with the account first, so a navigation
    // since the address was read fills nothing.
    const std::string script = autofill_script(*account, login->username, login->password);
    return s.tabs.on_ui_thread([&]() -> Reply {
        if (!s.tabs.exists(*label)) return error(std::string(kTabUnavailable));
        if (auto st = s.tabs.run_script(*label, script); !st) return Error{st.error()};
        return Json(*host);
    });
}

}  // namespace

void register_page_tool_commands(Dispatcher& dispatcher, PageToolServices services) {
    auto add = [&](std::string_view name, auto fn, Placement placement = Placement::Caller) {
        dispatcher.add(name, [services, fn](const Args& args) -> Reply { return fn(services, args); }, placement);
    };
    add("browser_start_inspector", start_inspector);
    add("browser_run_official_extension", run_official_extension);
    add("browser_apply_site_permissions", apply_site_permissions);
    add("browser_save_login", save_login, Placement::Serial);
    add("browser_autofill_login", autofill_login, Placement::Serial);
}

}  // namespace vantrel::browser
