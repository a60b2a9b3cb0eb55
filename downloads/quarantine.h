#pragma once
// Fetching a download into the quarantine folder, either in one command that also hashes
// and scans the file, or as a managed download with progress events, pause, resume and
// cancel. Nothing reaches the user's folders from here: release is a separate step.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "downloads/assessment.h"
#include "downloads/scanner.h"
#include "platform/http/http.h"
#include "platform/result.h"
#include "shell/clock.h"
#include "shell/config.h"
#include "shell/events.h"
#include "shell/shared_state.h"

namespace vantrel::downloads {

inline constexpr std::string_view kUserAgent = config::kUserAgent;
inline constexpr std::string_view kProgressEvent = "browser-download-progress";
inline constexpr std::string_view kDownloadIdRequired = "Download id is required.";
inline constexpr std::string_view kActiveDownloadUnavailable = "Active download unavailable.";
inline constexpr std::string_view kUnknownDownloadAction = "Unknown download action.";
inline constexpr std::string_view kRedirectNotHttps = "Download redirected to an address that is not HTTPS.";
inline constexpr std::string_view kTooManyRedirects = "Download redirected more than 10 times.";
inline constexpr std::string_view kChangedBeforeQuarantine =
    "The downloaded file changed before it reached the quarantine; nothing was kept.";

// Everything a download needs from outside, fixed for one command.
struct DownloadSettings {
    http::Client* client = nullptr;
    std::filesystem::path folder;  // the quarantine folder; created when missing
    const Clock* clock = nullptr;  // names quarantine files; 0 when missing
    // quarantine_download: bound for the response and again for every read.
    std::chrono::milliseconds read_timeout{45'000};
    // Managed downloads: bound for the whole exchange, time spent paused included.
    std::chrono::milliseconds managed_timeout{900'000};
    std::chrono::milliseconds pause_poll{120};
    // Managed downloads send a "downloading" event at most this often, or when the whole
    // percentage moves; the first one and the final event always go out.
    std::chrono::milliseconds progress_interval{100};
    // Monotonic milliseconds for that spacing; the steady clock when empty.
    std::function<std::int64_t()> ticks;
};

// Milliseconds since 1970, "-", the assessed file name.
std::string quarantine_file_name(std::int64_t now_ms, std::string_view file_name);

// "Download failed with HTTP 404 Not Found" for a status outside 200-299.
std::string http_failure_message(int status);

struct QuarantineResult {
    DownloadAssessment assessment;
    std::filesystem::path quarantine_path;
    std::string sha256;
    std::uint64_t bytes = 0;
    ScanReport scan;
    bool released = false;
};

Json to_json(const QuarantineResult& result);

// Assess, fetch into a private file, hash, flush, scan it, then copy it into a new
// quarantine file (never over an existing one). A failed or refused download leaves no
// file behind.
Result<QuarantineResult> quarantine_download(std::string_view input, const DownloadSettings& settings,
                                             Scanner& scanner);
// The same for an assessment already made.
Result<QuarantineResult> quarantine_assessed(const DownloadAssessment& assessment, const DownloadSettings& settings,
                                             Scanner& scanner);

// Managed downloads.

// 0 running, 1 paused, 2 cancel requested; read by the download after every chunk.
using DownloadControl = std::atomic<std::uint8_t>;
inline constexpr std::uint8_t kRun = 0;
inline constexpr std::uint8_t kPause = 1;
inline constexpr std::uint8_t kCancel = 2;

// Download id, exactly as the caller sent it, to the running download's control.
using DownloadMap = std::map<std::string, std::shared_ptr<DownloadControl>, std::less<>>;

inline constexpr std::string_view kDownloadManagerUnavailable = "Download manager unavailable.";

// The running managed downloads, by id. The program owns one; tests make their own.
class DownloadManager : public Guarded<DownloadMap> {
public:
    DownloadManager() : Guarded<DownloadMap>(kDownloadManagerUnavailable) {}
};

struct ManagedDownloadProgress {
    std::string id;
    std::string url;
    std::string file_name;
    std::string path;   // the partial file; the final file once quarantined
    std::string state;  // starting, downloading, paused, canceled, quarantined
    std::uint64_t downloaded = 0;
    std::optional<std::uint64_t> total;
    std::optional<int> progress;
    std::string message;
};

// min(100, downloaded * 100 / total) when the total is known and not 0.
std::optional<int> progress_percent(std::uint64_t downloaded, std::optional<std::uint64_t> total);

Json to_json(const ManagedDownloadProgress& progress);

// Runs one managed download to its end, emitting "browser-download-progress" events. Ends
// with the "quarantined" or the "canceled" record, or an error. The manager entry is removed
// on every exit, and only while it still belongs to this download.
Result<ManagedDownloadProgress> start_managed_download(std::string_view id, std::string_view input,
                                                       const DownloadSettings& settings, EventSink& events,
                                                       DownloadManager& manager);
Result<ManagedDownloadProgress> run_managed_download(std::string_view id, const DownloadAssessment& assessment,
                                                     const DownloadSettings& settings, EventSink& events,
                                                     DownloadManager& manager);

// "pause", "resume" or "cancel" for a running download.
Status control_managed_download(std::string_view id, std::string_view action, DownloadManager& manager);

}  // namespace vantrel::downloads
