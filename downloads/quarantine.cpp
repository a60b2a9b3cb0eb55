/*
 * Downloads URLs that assess did not block into the quarantine folder, in two ways.
 * quarantine_assessed fetches the body into a private temporary folder, hashes and scans it there,
 * then copies it exclusively into the quarantine and checks the copy's size and hash against what
 * was fetched. run_managed_download streams straight into a ".part" file in the quarantine and
 * registers a shared control value in the DownloadManager. Through that value,
 * control_managed_download on another thread can pause, resume or cancel it; it reports progress
 * as events and renames the file on success. Both go through get, which follows redirects itself
 * and only to https.
 */
#include "downloads/quarantine.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include "downloads/file_io.h"
#include "platform/crypto/sha256.h"
#include "platform/text/text.h"
#include "platform/url/url.h"

namespace vantrel::downloads {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Counts redirects that are followed. Ten are followed; the eleventh redirect response fails with
// kTooManyRedirects.
constexpr int kMaxRedirects = 10;
constexpr std::size_t kPieceBytes = 64 * 1024;

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Status ensure_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return error(ec.message());
    return {};
}

// A GET that follows redirects itself, and only to https: the client never follows them,
// so a redirect cannot lead an https download onto plain http. Redirect responses never
// reach the handlers. A whole-exchange bound covers every hop together.
Result<http::Response> get(http::Client& client, std::string url, http::Timeout timeout,
                           const http::HeadHandler& on_head, const http::BodyHandler& on_body) {
    // For a whole-exchange timeout, one deadline is taken before the first hop, and each request
    // gets only what remains, with a floor of 1 ms. For example, a 900 s bound with 300 s spent on
    // a redirect leaves 600 s for the next hop. Per-read timeouts pass through unchanged.
    const auto deadline = Clock::now() + timeout.bound;
    for (int hop = 0;; ++hop) {
        http::Request req = http::Request::get(url);
        req.user_agent = std::string(kUserAgent);
        req.redirects = http::Redirects::refuse;
        req.max_body_bytes = kMaxDownloadBytes;
        req.over_cap = http::OverCap::fail;
        req.over_cap_message = std::string(kSizeLimitMessage);
        req.timeout = timeout;
        if (timeout.style == http::Timeout::Style::whole_exchange) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            req.timeout.bound = std::max(left, std::chrono::milliseconds(1));
        }
        std::optional<std::string> location;
        // A redirect that has a Location header is recorded and hidden from the caller's handlers.
        // A redirect without one reaches on_head like any other response, where check_head in both
        // callers rejects it as a non-2xx status.
        req.on_head = [&](const http::ResponseHead& head) -> Status {
            if (is_redirect(head.status)) {
                if (auto where = head.header("location")) {
                    location = std::string(*where);
                    return {};
                }
            }
            return on_head(head);
        };
        req.on_body = [&](std::string_view chunk) -> Status {
            if (location) return {};
            return on_body(chunk);
        };
        auto res = client.send(req);
        // A failure or a final response ends the loop; only a recorded Location continues it.
        if (!res || !location) return res;
        if (hop + 1 > kMaxRedirects) return error(std::string(kTooManyRedirects));
        // Location is resolved against the current URL, so relative redirects work. Only an https
        // result is followed.
        auto next = url::parse(*location, url);
        TRY(next);
        if (next->scheme != "https") return error(std::string(kRedirectNotHttps));
        url = next->href(true);
    }
}

Status check_head(const http::ResponseHead& head) {
    if (head.status < 200 || head.status > 299) return error(http_failure_message(head.status));
    // A declared Content-Length over the limit fails before any body arrives or any file is
    // created. Without a declared length, the on_body handlers enforce the limit.
    if (head.content_length && *head.content_length > kMaxDownloadBytes) return error(std::string(kSizeLimitMessage));
    return {};
}

// Without a clock, the name prefix is 0, as in "0-report.pdf".
std::int64_t now_of(const DownloadSettings& s) { return s.clock ? s.clock->now_ms() : 0; }

}  // namespace

std::string quarantine_file_name(std::int64_t now_ms, std::string_view file_name) {
    // For example, 1234 and report.pdf give "1234-report.pdf". Two downloads of the same name in
    // the same millisecond get the same name, and the exclusive create or the no-replace rename
    // then fails for the second one.
    return std::to_string(now_ms) + "-" + std::string(file_name);
}

std::string http_failure_message(int status) { return "Download failed with HTTP " + http::status_text(status); }

Json to_json(const QuarantineResult& r) {
    Json j = Json::object();
    j["assessment"] = to_json(r.assessment);
    j["quarantine_path"] = text::to_valid_utf8(r.quarantine_path.string());
    j["sha256"] = r.sha256;
    j["bytes"] = r.bytes;
    j["scan"] = to_json(r.scan);
    j["released"] = r.released;
    return j;
}

Result<QuarantineResult> quarantine_download(std::string_view input, const DownloadSettings& settings,
                                             Scanner& scanner) {
    return quarantine_assessed(assess(input), settings, scanner);
}

Result<QuarantineResult> quarantine_assessed(const DownloadAssessment& assessment, const DownloadSettings& settings,
                                             Scanner& scanner) {
    // A blocked assessment is refused before any folder or file is created.
    if (assessment.blocked()) return error(blocked_message(assessment));
    TRY(ensure_folder(settings.folder));
    const std::string name = quarantine_file_name(now_of(settings), assessment.file_name);
    const fs::path target = fs::absolute(settings.folder) / name;

    // The body is written into a folder only this process uses, scanned there, and only
    // then copied into the quarantine: the report describes the bytes that are kept, even
    // when something else can write the quarantine folder meanwhile.
    PrivateFolder work;
    TRY(work.create("vantrel-download-"));
    const fs::path fetched = work.path() / name;
    NewFile file;
    crypto::Sha256 hash;
    std::uint64_t bytes = 0;
    std::string buffer;
    buffer.reserve(kPieceBytes);
    // The private file is created only when a 2xx head passes check_head, so redirects and failed
    // statuses leave no file behind.
    auto on_head = [&](const http::ResponseHead& head) -> Status {
        TRY(check_head(head));
        return file.create(fetched, 0600);
    };
    auto on_body = [&](std::string_view chunk) -> Status {
        // The limit is checked as a subtraction from kMaxDownloadBytes. `bytes` never exceeds the
        // limit, so the subtraction cannot wrap and the sum is never formed.
        if (chunk.size() > kMaxDownloadBytes - bytes) return error(std::string(kSizeLimitMessage));
        hash.update(chunk);
        bytes += chunk.size();
        while (!chunk.empty()) {
            // Chunks are gathered into 64 KiB pieces before writing. For example, chunks of 40 KiB
            // and then 30 KiB fill one piece using 24 KiB of the second, write it, and keep 6 KiB
            // buffered.
            const std::size_t take = std::min(chunk.size(), kPieceBytes - buffer.size());
            buffer.append(chunk.substr(0, take));
            chunk.remove_prefix(take);
            if (buffer.size() == kPieceBytes) {
                TRY(file.write(buffer));
                buffer.clear();
            }
        }
        return {};
    };
    auto res = get(*settings.client, assessment.url, http::Timeout::per_read(settings.read_timeout), on_head, on_body);
    TRY(res);  // `file` goes with its partial contents
    // If on_head did not create the file, it is created here so the steps below always have one;
    // an empty body yields an empty file.
    if (!file.is_open()) {
        TRY(file.create(fetched, 0600));
    }
    // The last, partly filled piece is flushed, and the data is synced before scanning.
    TRY(file.write(buffer));
    TRY(file.sync());
    TRY(file.close());
    // NewFile no longer unlinks the fetched file; the work folder's destructor removes it with the
    // folder when this function returns.
    file.keep();

    // The scan reads the private copy but reports the quarantine path it will be kept under.
    ScanReport scan = scan_file(fetched, scanner);
    scan.path = target.string();

    const int fetched_fd = open_plain(fetched);
    if (fetched_fd < 0) return error(system_text(errno));
    NewFile kept;
    crypto::Sha256 kept_hash;
    const Status created = kept.create(target, 0600);
    // If the exclusive create fails, for example because a file of that name exists, the error is
    // carried in `copied` so that the source descriptor is still closed before returning.
    Result<std::uint64_t> copied =
        created ? copy_into(fetched_fd, kept, kept_hash) : Result<std::uint64_t>(error(created.error()));
    ::close(fetched_fd);
    TRY(copied);
    // The copy must equal the fetched bytes in count and SHA-256. Otherwise this returns before
    // keep(), and the destructor of `kept` unlinks the copy.
    if (*copied != bytes || kept_hash.hex() != hash.hex()) return error(std::string(kChangedBeforeQuarantine));
    kept.keep();

    QuarantineResult r;
    r.assessment = assessment;
    r.quarantine_path = target;
    r.sha256 = hash.hex();
    r.bytes = bytes;
    r.scan = std::move(scan);
    r.released = false;
    return r;
}

std::optional<int> progress_percent(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
    // An unknown or zero total gives no percent. For example, 3 of 8 bytes gives 37 by integer
    // division, and anything at or past the total gives 100.
    if (!total || *total == 0) return std::nullopt;
    // downloaded stays below 2^26 while a download runs, so the product cannot overflow
    const std::uint64_t pct = downloaded >= *total ? 100 : downloaded * 100 / *total;
    return static_cast<int>(std::min<std::uint64_t>(pct, 100));
}

Json to_json(const ManagedDownloadProgress& p) {
    Json j = Json::object();
    j["id"] = p.id;
    j["url"] = p.url;
    j["file_name"] = p.file_name;
    j["path"] = text::to_valid_utf8(p.path);
    j["state"] = p.state;
    j["downloaded"] = p.downloaded;
    j["total"] = p.total ? Json(*p.total) : Json(nullptr);
    j["progress"] = p.progress ? Json(*p.progress) : Json(nullptr);
    j["message"] = p.message;
    return j;
}

namespace {

// Removes a download's manager entry when the download ends, however it ends, but only
// while the entry still holds this download's control: a later start under the same id
// owns the entry from then on.
class EntryGuard {
public:
    EntryGuard(DownloadManager& manager, std::string id, std::shared_ptr<DownloadControl> control)
        : manager_(manager), id_(std::move(id)), control_(std::move(control)) {}
    ~EntryGuard() {
        (void)manager_.with([&](DownloadMap& m) {
            auto it = m.find(id_);
            if (it != m.end() && it->second == control_) m.erase(it);
        });
    }
    EntryGuard(const EntryGuard&) = delete;
    EntryGuard& operator=(const EntryGuard&) = delete;

private:
    DownloadManager& manager_;
    std::string id_;
    std::shared_ptr<DownloadControl> control_;
};

void set_state(ManagedDownloadProgress& p, std::string_view state, std::string_view message) {
    p.state = std::string(state);
    p.message = std::string(message);
}

}  // namespace

Result<ManagedDownloadProgress> start_managed_download(std::string_view id, std::string_view input,
                                                       const DownloadSettings& settings, EventSink& events,
                                                       DownloadManager& manager) {
    return run_managed_download(id, assess(input), settings, events, manager);
}

Result<ManagedDownloadProgress> run_managed_download(std::string_view id, const DownloadAssessment& assessment,
                                                     const DownloadSettings& settings, EventSink& events,
                                                     DownloadManager& manager) {
    if (assessment.blocked()) return error(blocked_message(assessment));
    // An id of only white space is refused before any folder or manager entry is made.
    if (text::trim_white_space(id).empty()) return error(std::string(kDownloadIdRequired));
    TRY(ensure_folder(settings.folder));
    const fs::path final_path =
        fs::absolute(settings.folder) / quarantine_file_name(now_of(settings), assessment.file_name);
    fs::path partial_path = final_path;
    // The download grows under the final name plus ".part", for example "1234-a.zip.part"; only a
    // completed download takes the final name.
    partial_path += ".part";

    auto control = std::make_shared<DownloadControl>(kRun);
    // A start that reuses an active id replaces its map entry. The older download keeps its own
    // control, which control_managed_download can then no longer reach.
    TRY(manager.with([&](DownloadMap& m) { m[std::string(id)] = control; }));
    // The guard is declared right after registration, so the entry is removed on every return
    // below, errors included.
    EntryGuard entry(manager, std::string(id), control);

    ManagedDownloadProgress p;
    p.id = std::string(id);
    p.url = assessment.url;
    p.file_name = assessment.file_name;
    p.path = partial_path.string();
    auto emit = [&] { events.send(kProgressEvent, to_json(p)); };
    set_state(p, "starting", "Preparing secure download.");
    emit();

    NewFile file;
    bool canceled = false;
    std::function<std::int64_t()> ticks = settings.ticks;
    if (!ticks) {
        ticks = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
    // The front end redraws a row per event: one per network chunk would cost more than the
    // download itself, so events are spaced by time or by a whole percent.
    bool progress_due = true;
    std::int64_t last_progress_at = 0;
    std::optional<int> last_percent;
    auto on_head = [&](const http::ResponseHead& head) -> Status {
        TRY(check_head(head));
        p.total = head.content_length;
        return file.create(partial_path, 0600);
    };
    auto on_body = [&](std::string_view chunk) -> Status {
        if (chunk.size() > kMaxDownloadBytes - p.downloaded) {
            file.discard();
            return error(std::string(kSizeLimitMessage));
        }
        TRY(file.write(chunk));
        p.downloaded += chunk.size();
        p.progress = progress_percent(p.downloaded, p.total);
        set_state(p, "downloading", "Downloading to quarantine.");
        const std::int64_t at = ticks();
        // An event goes out on the first chunk, on the first chunk after a resume, once
        // progress_interval has passed, or when the whole percent changes. With an unknown total
        // there is no percent, so only the first chunk and the timer apply.
        if (progress_due || at - last_progress_at >= settings.progress_interval.count() ||
            (p.progress && p.progress != last_percent)) {
            emit();
            progress_due = false;
            last_progress_at = at;
            last_percent = p.progress;
        }
        bool told_paused = false;
        // Pausing blocks inside on_body, holding the connection open while the control is polled
        // every pause_poll. A cancel while paused ends this loop and is handled just below.
        while (control->load() == kPause) {
            if (!told_paused) {
                set_state(p, "paused", "Download paused.");
                emit();
                told_paused = true;
                // The first chunk after a resume is reported at once.
                progress_due = true;
            }
            std::this_thread::sleep_for(settings.pause_poll);
        }
        if (control->load() == kCancel) {
            // Cancel removes the partial file and returns an error to stop the transfer.
            // `canceled` makes the function return the canceled progress instead of that error.
            file.discard();
            set_state(p, "canceled", "Download canceled and partial file removed.");
            emit();
            canceled = true;
            return error("Download canceled.");
        }
        return {};
    };
    auto res = get(*settings.client, assessment.url, http::Timeout::whole_exchange(settings.managed_timeout), on_head,
                   on_body);
    if (canceled) return p;
    if (!res) {
        // Over the limit, nothing of the download stays; other failures leave the partial file.
        if (res.error() == kSizeLimitMessage) file.discard();
        else file.keep();
        return error(res.error());
    }
    if (!file.is_open()) {
        TRY(file.create(partial_path, 0600));
    }
    file.keep();
    TRY(file.close());
    // Never over a namesake: a file already under the final name stays as it is.
    if (::renameat2(AT_FDCWD, partial_path.c_str(), AT_FDCWD, final_path.c_str(), RENAME_NOREPLACE) != 0)
        return error(system_text(errno));
    // p.path changes from the ".part" name to the final name only after the rename succeeds.
    p.path = final_path.string();
    // Progress is set to 100 even when the total was never known.
    p.progress = 100;
    set_state(p, "quarantined", "Download complete in quarantine. Scan before release.");
    emit();
    return p;
}

Status control_managed_download(std::string_view id, std::string_view action, DownloadManager& manager) {
    // The control is copied out of the map so its value is set outside with(). The shared pointer
    // keeps it alive even if the download ends and its entry is erased meanwhile.
    auto found = manager.with([&](DownloadMap& m) -> std::shared_ptr<DownloadControl> {
        auto it = m.find(id);
        return it == m.end() ? nullptr : it->second;
    });
    TRY(found);
    if (!*found) return error(std::string(kActiveDownloadUnavailable));
    std::uint8_t value;
    // An unknown action is rejected without touching the control. Pausing a paused download only
    // stores the same value again.
    if (action == "pause") value = kPause;
    else if (action == "resume") value = kRun;
    else if (action == "cancel") value = kCancel;
    else return error(std::string(kUnknownDownloadAction));
    (*found)->store(value);
    return {};
}

}  // namespace vantrel::downloads
