#pragma once
// The page tool commands over a TabHost: the element picker, the official extensions,
// site permissions and saved logins. Every one of them acts by evaluating a script in the
// tab's page; none returns anything read from a page or from the credential store.
#include <string_view>

#include "browser/tab_host.h"
#include "platform/secrets/secrets.h"
#include "shell/dispatcher.h"

namespace vantrel::browser {

inline constexpr std::string_view kTabNotFound = "Browser tab not found.";
inline constexpr std::string_view kUnknownExtension = "Unknown official extension.";

// What the page tools need of a tab beyond the TabHost. Runs on the webviews' thread.
class PageToolHost {
public:
    virtual ~PageToolHost() = default;
    // The address the tab's page shows now, as the webview reports it; the shell's text
    // on failure.
    virtual Result<std::string> current_address(std::string_view label) = 0;
    // Hands a tab's switches to the native side's own enforcement (engine feature requests
    // and the page's clipboard settings); kept in memory for that tab only.
    virtual void enforce_switches(std::string_view label, const SitePermissions& switches) = 0;
};

// What the commands use. The referenced objects must outlive the dispatcher.
struct PageToolsDeps {
    TabHost& tabs;
    PageToolHost& pages;
    secrets::CredentialStore& store;
};

// Registers browser_start_inspector, browser_run_official_extension,
// browser_apply_site_permissions, browser_save_login and browser_autofill_login. The two
// login commands run on the serial queue: the credential store may block (a D-Bus round
// trip, or a keyring waiting to be unlocked), so only the address lookup and the script
// evaluation go to the webviews' thread.
void register_page_tools_commands(Dispatcher& dispatcher, PageToolsDeps deps);

}  // namespace vantrel::browser
