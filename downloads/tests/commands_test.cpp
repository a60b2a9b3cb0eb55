/*
 * Runs the download commands through the Dispatcher that register_downloads_commands fills, using
 * an executor that only queues work. Each test can then tell whether a command answered on the
 * calling thread or only once its serial or async queue is drained. The fixture answers every HTTP
 * request with the same small PDF body and uses a scanner that reports nothing, scripted desktop
 * folders and a counting clock. call() dispatches a command by name with JSON arguments and
 * returns the captured reply, whose result or rejection stays empty until the command finishes.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>

#include "download_test_support.h"
#include "downloads/commands.h"
#include "platform/http/testing/fake_client.h"
#include "temp_folder.h"
#include "shell/testing/dispatch.h"

using namespace vantrel;
using namespace vantrel::downloads;
namespace fs = std::filesystem;

namespace {

// Keeps each queue's tasks so a test sees where a command runs, then runs them.
struct NoScanner : Scanner {
    // Returns a default ScanOutcome for every file; the quarantine command reports that as scan
    // status "scanner_unavailable", as the first test checks.
    ScanOutcome scan(const fs::path&) override { return {}; }
    // These five values come back field for field, in this order, as the JSON of the
    // scanner_status command checked further down.
    ScannerStatus status() override { return {"ClamAV", true, false, false, "/var/lib/clamav"}; }
};

// The desktop's folders as a test sees them: a scripted chooser and a record of opened folders.
struct FakeFolders : DesktopFolders {
    std::string downloads_folder() override { return "/home/u/Downloads"; }
    // Records every request as "title|start", including one that ends in an error, so a test can
    // check exactly what was asked.
    Result<std::optional<std::string>> choose_folder(std::string_view title, std::string_view start) override {
        asked.emplace_back(std::string(title) + "|" + std::string(start));
        // With can_show false the chooser fails with kNoFolderChooser, and the choose_folder
        // command passes that on as its rejection.
        if (!can_show) return error(std::string(kNoFolderChooser));
        // An empty answer stands for a cancelled chooser and reaches the caller as a JSON null.
        return answer;
    }
    Status open_folder(const fs::path& folder) override {
        opened.push_back(folder);
        return {};
    }
    bool can_show = true;
    std::optional<std::string> answer;
    std::vector<std::string> asked;
    std::vector<fs::path> opened;
};

class Commands : public ::testing::Test {
protected:
    Commands()
        : fake_(std::make_shared<http::testing::FakeClient>([](const http::Request&) {
              return http::testing::FakeReply{.status = 200, .chunks = {"%PDF-1.4 tiny"}};
          })),
          dispatcher_(executor_) {
        // Registration happens in the body, after every member is built. The quarantine-folder
        // lambda reads tmp_ only when a command runs, so it always names a folder inside this
        // test's own temporary directory.
        register_downloads_commands(dispatcher_, DownloadsDeps{
                                                     events_,
                                                     *fake_,
                                                     scanner_,
                                                     clock_,
                                                     manager_,
                                                     [this] { return tmp_.path() / "quarantine"; },
                                                     std::chrono::milliseconds{45'000},
                                                     std::chrono::milliseconds{900'000},
                                                     std::chrono::milliseconds{120},
                                                     &folders_,
                                                 });
    }
    // The reply is shared with the dispatcher, so a queued command can fill it after call()
    // returns; check it only after draining the right queue.
    std::shared_ptr<doubles::CapturedReply> call(const char* name, Json args) {
        auto r = std::make_shared<doubles::CapturedReply>();
        dispatcher_.dispatch_value(name, std::move(args), r);
        return r;
    }
    TempFolder tmp_;
    std::shared_ptr<http::testing::FakeClient> fake_;
    RecordingSink events_;
    NoScanner scanner_;
    FakeFolders folders_;
    CountingClock clock_;
    DownloadManager manager_;
    doubles::QueueExecutor executor_;
    // Declared after executor_ because it is built from it. Members are built in declaration
    // order, so moving this line up would hand it an executor that is not yet constructed.
    Dispatcher dispatcher_;
};

}  // namespace

TEST_F(Commands, EachCommandRunsWhereItsWorkBelongs) {
    // Quick answers on the calling thread.
    auto assessed = call("assess_download_url", {{"input", "https://example.com/a.zip"}});
    // assess_download_url answers at once, with no queue drained: the result is already set when
    // call() returns.
    ASSERT_TRUE(assessed->result);
    EXPECT_EQ(assessed->result->at("risk_score"), 55);
    EXPECT_EQ(call("security_profile", Json::object())->result->at("max_download_bytes"), 67108864);
    // An id that no download holds is refused synchronously, with the same sentence
    // control_managed_download gives.
    EXPECT_EQ(call("browser_control_managed_download", {{"id", "x"}, {"action", "pause"}})->rejection,
              "Active download unavailable.");

    // File, network and scanner work on the background queue.
    auto quarantined = call("quarantine_download", {{"input", "https://example.com/doc.pdf"}});
    auto scanned = call("scan_local_file", {{"path", "  /no/such/file  "}});
    auto released = call("release_quarantined_file", {{"path", "/etc/passwd"}, {"destinationDir", "/tmp"}});
    // Exactly three tasks sit on the serial queue and none has run yet, so no reply is filled
    // until the drain below.
    EXPECT_EQ(executor_.serial.size(), 3u);
    EXPECT_FALSE(quarantined->result || quarantined->rejection);
    doubles::QueueExecutor::drain(executor_.serial);
    ASSERT_TRUE(quarantined->result) << quarantined->rejection.value_or("");
    // 13 is the length of the fake body "%PDF-1.4 tiny"; the content check still sees its PDF
    // opening without any scanner.
    EXPECT_EQ(quarantined->result->at("bytes"), 13);
    EXPECT_EQ(quarantined->result->at("scan").at("status"), "scanner_unavailable");
    EXPECT_EQ(quarantined->result->at("scan").at("inspection").at("detected_type"), "pdf_document");
    EXPECT_EQ(quarantined->result->at("released"), false);
    ASSERT_TRUE(scanned->result);
    // The spaces around the path argument are trimmed before the lookup, and a missing file comes
    // back as a result, not a rejection.
    EXPECT_EQ(scanned->result->at("path"), "/no/such/file");
    EXPECT_EQ(scanned->result->at("status"), "missing_file");
    // A path outside the quarantine folder is refused before anything is done to it.
    EXPECT_EQ(released->rejection, "Only files from the Corvella quarantine can be released.");

    // The managed download is a task on the worker pool.
    auto managed = call("browser_start_managed_download", {{"id", "row-1"}, {"input", "https://example.com/doc.pdf"}});
    // The managed download is queued on the async queue, while the serial queue stays as it was.
    EXPECT_EQ(executor_.async.size(), 1u);
    doubles::QueueExecutor::drain(executor_.async);
    ASSERT_TRUE(managed->result) << managed->rejection.value_or("");
    EXPECT_EQ(managed->result->at("state"), "quarantined");
    EXPECT_EQ(managed->result->at("id"), "row-1");
    EXPECT_EQ(events_.states("row-1"), (std::vector<std::string>{"starting", "downloading", "quarantined"}));
}

TEST_F(Commands, ErrorsAreSentences) {
    // The plain-http refusal only arrives once the async queue runs. Its message joins the block
    // reason with the file-type note.
    auto blocked = call("browser_start_managed_download", {{"id", "row"}, {"input", "http://example.com/a.bin"}});
    doubles::QueueExecutor::drain(executor_.async);
    EXPECT_EQ(blocked->rejection,
              "Download blocked: Plain HTTP downloads are blocked. Use HTTPS. File type still requires explicit "
              "approval and scan before save.");
    // An id made only of spaces counts as missing.
    auto no_id = call("browser_start_managed_download", {{"id", "  "}, {"input", "https://example.com/a.bin"}});
    doubles::QueueExecutor::drain(executor_.async);
    EXPECT_EQ(no_id->rejection, "Download id is required.");
    // Neither refused download made any HTTP request.
    EXPECT_TRUE(fake_->requests().empty());
}

TEST_F(Commands, TheScannersStateComesFromTheSerialQueue) {
    auto state = call("scanner_status", Json::object());
    EXPECT_FALSE(state->result);
    doubles::QueueExecutor::drain(executor_.serial);
    ASSERT_TRUE(state->result);
    // The keys come out in this order, with the values straight from NoScanner::status.
    EXPECT_EQ(
        state->result->dump(),
        R"({"scanner":"ClamAV","found":true,"signatures":false,"daemon":false,"signature_folder":"/var/lib/clamav"})");
}

TEST_F(Commands, ReleaseFoldersDownloadsChooserAndFileManager) {
    EXPECT_EQ(call("default_download_folder", Json::object())->result, Json("/home/u/Downloads"));
    folders_.answer = "/home/u/Downloads/Reports";
    EXPECT_EQ(call("choose_folder", {{"title", "Release"}, {"start", "/home/u/Downloads"}})->result,
              Json("/home/u/Downloads/Reports"));
    folders_.answer.reset();
    // An empty start folder is passed through unchanged, which the record below shows as
    // "Release|".
    EXPECT_EQ(call("choose_folder", {{"title", "Release"}, {"start", ""}})->result, Json(nullptr));  // cancelled
    folders_.can_show = false;
    EXPECT_EQ(call("choose_folder", {{"title", "Release"}, {"start", ""}})->rejection, kNoFolderChooser);
    // All three calls reached the chooser, including the one that failed.
    EXPECT_EQ(folders_.asked, (std::vector<std::string>{"Release|/home/u/Downloads", "Release|", "Release|"}));

    // Only an existing folder is shown, by its resolved path.
    const fs::path real = tmp_.path() / "released";
    fs::create_directories(real);
    // The path has a trailing space and a ".." step. The command trims it and opens the canonical
    // path, as the last check shows.
    EXPECT_EQ(call("open_folder", {{"path", (tmp_.path() / "released" / ".." / "released").string() + " "}})->result,
              Json(nullptr));
    EXPECT_EQ(call("open_folder", {{"path", (tmp_.path() / "missing").string()}})->rejection, kFolderMissing);
    const fs::path file = tmp_.write("released/a.png", "x");
    // A regular file is refused with the same message as a missing folder.
    EXPECT_EQ(call("open_folder", {{"path", file.string()}})->rejection, kFolderMissing);
    // Only the one valid call reached open_folder.
    EXPECT_EQ(folders_.opened, (std::vector<fs::path>{fs::canonical(real)}));
}
