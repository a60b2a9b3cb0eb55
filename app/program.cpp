#include "app/program.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <string>

#include "activity/commands.h"
#include "ai/commands.h"
#include "app/app_scheme.h"
#include "app/qt_convert.h"
#include "app/update_restart.h"
#include "app/workspace_page.h"
#include "browser/navigation.h"
#include "browser/page_scripts.h"
#include "browser/page_tools.h"
#include "browser/tab_commands.h"
#include "downloads/commands.h"
#include "shell/config.h"
#include "shell/data_folders.h"
#include "shell/startup.h"
#include "shield/commands.h"
#include "updates/commands.h"
#include "updates/download.h"

namespace vantrel::app {
namespace {

// One persistent profile shared by the workspace, tabs and other webviews, serving the
// app's own pages.
QWebEngineProfile* make_profile() {
    auto* profile = new QWebEngineProfile(QStringLiteral("vantrel"));
    profile->installUrlSchemeHandler(qbytes(config::kAppScheme), new AppSchemeHandler(profile));
    return profile;
}

// Where the native record of the one-time reset is kept: beside the stored host list.
Result<std::filesystem::path> reset_marker_file() {
    auto folder = folders::shell_folder(folders::process_env);
    TRY(folder);
    return *folder / std::string(startup::kShellResetFile);
}

// The program's own commands: its version, and starting again after the workspace reset.
void register_program_commands(Program& p) {
    p.dispatcher.add("installed_app_version", [](const Args&) -> Reply { return Json(std::string(config::kVersion)); });
    p.dispatcher.add("restart_after_shell_reset", [&p](const Args&) -> Reply {
        auto exe = p.processes.executable_path();
        TRY(exe);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*exe, ec))
            return Error{ec ? ec.message() : std::string("The program file is missing.")};
        // This version's reset is done: later starts open the workspace without the loader.
        // Without the record the loader's hand-off simply forwards them, so a failure to
        // write it is no reason to stay.
        if (auto marker = reset_marker_file()) (void)startup::record_shell_reset(*marker, config::kVersion);
        // The new instance starts only after this one has closed its pages and released
        // the web profile; otherwise it could find local storage locked or empty.
        p.relaunch = *exe;
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return Json();
    });
}

}  // namespace

void register_every_command(Program& p) {
    register_program_commands(p);

    // The browser first: its tab host and tab hooks are what the page tools and the shield
    // act through.
    browser::register_browser_commands(
        p.dispatcher, browser::BrowserDeps{p.tabs.host(), p.clock, p.processes, config::kVendorOrigin});

    // Page tools after the browser: they evaluate in its tabs, answer the engine's feature
    // requests of every tab page it creates and install the inspector bridge in every
    // document it loads. The bridge marks each document it is installed in, so running it
    // after every load (reloads and same-document loads included) leaves one listener.
    browser::register_page_tools_commands(p.dispatcher,
                                          browser::PageToolsDeps{p.tabs.host(), p.page_tools, *p.credentials});
    p.tabs.on_tab_page_created(
        [&pages = p.page_tools](const TabPageInfo&, QWebEnginePage& page) { pages.watch(page); });
    p.tabs.on_tab_load_finished([](const TabPageInfo& tab, QWebEnginePage& page) {
        page.runJavaScript(qstr(browser::inspector_bridge_script(tab.report_key)), QWebEngineScript::ApplicationWorld);
    });

    // The shield after the browser too: every tab page gets its request filter before its
    // first load.
    shield::register_shield_commands(p.dispatcher,
                                     shield::ShieldDeps{p.shield, p.shield_tabs, *p.http, folders::process_env,
                                                        std::string(config::kShieldHostsEndpoint)});
    p.tabs.on_tab_page_created([&state = p.shield](const TabPageInfo& tab, QWebEnginePage& page) {
        filter_tab_requests(page, state, tab.tab_id, tab.page_host);
    });
    // The stored list is read now, off the UI thread, while the workspace loads: listed hosts
    // are blocked from the first tab on.
    shield::load_stored_list_at_start(p.shield, p.executor, folders::process_env);

    // The rest stand alone.
    downloads::DownloadsDeps download_deps{
        p.events,    *p.http,
        p.scanner,   p.clock,
        p.downloads, [] {
                                               return folders::quarantine_folder(folders::process_env,
                                                                                 folders::process_temp_dir()); }};
    download_deps.folders = &p.folders;
    downloads::register_downloads_commands(p.dispatcher, std::move(download_deps));
    ai::register_ai_commands(p.dispatcher, ai::AiDeps{*p.http,
                                                      *p.credentials,
                                                      p.processes,
                                                      ai::shipped_ai_endpoints(),
                                                      std::string(config::kNotionApiBase),
                                                      {},
                                                      browser::tab_address});
    activity::register_activity_commands(
        p.dispatcher, activity::ActivityDeps{
                          [] { return folders::activity_folder(folders::process_env, folders::process_temp_dir()); },
                          p.activity_view});
    updates::register_updates_commands(
        p.dispatcher,
        updates::UpdatesDeps{*p.http, p.events, *p.update_restart, p.clock, p.verified_updates,
                             [] { return folders::updates_folder(folders::process_env, folders::process_temp_dir()); },
                             updates::official_download_host()});
}

Program::Program()
    : processes(process::posix_processes()),
      http(http::make_curl_client()),
      credentials(secrets::make_secret_service_store(config::kSecretSchema)),
      scanner(downloads::ClamAvSettings{}, processes),
      update_restart(update_restart_platform()),
      dispatcher(executor),
      profile(make_profile()),
      window(std::make_unique<MainWindow>()),
      bridge(dispatcher),
      events(bridge),
      tabs(registry, *profile, events, clock),
      page_tools(registry),
      shield_tabs(registry),
      activity_view(registry, *window, *profile),
      folders([this] { return window ? static_cast<QWidget*>(window.get()) : nullptr; }) {
    auto* view = new QWebEngineView();
    auto* page = new WorkspacePage(profile, view);
    view->setPage(page);
    window->set_workspace_view(view);
    registry.add(qstr(config::kMainWindow.label), view);
    bridge.attach(page);

    register_every_command(*this);

    // Page-load hook: the hand-over runs once the loader page has finished loading, never
    // on the workspace page itself.
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [page](bool ok) {
        if (ok && startup::should_run_handoff(config::kMainWindow.label, true, page->url().path().toStdString()))
            page->runJavaScript(QString::fromStdString(startup::handoff_script(config::kVersion)));
    });
}

Program::~Program() {
    if (profile) close_pages();
}

void Program::show() {
    // The loader page only runs the one-time reset; once it is recorded, start on the workspace.
    const auto marker = reset_marker_file();
    const bool reset_done = marker && startup::shell_reset_recorded(*marker, config::kVersion);
    window->workspace_view()->setUrl(
        QUrl(qstr(config::app_origin() + "/" + startup::first_address(reset_done, config::kVersion))));
    window->show();
}

void Program::close_pages() {
    registry.remove(qstr(config::kMainWindow.label));
    window.reset();
    delete profile;
    profile = nullptr;
}

}  // namespace vantrel::app
