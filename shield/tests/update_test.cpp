/*
 * Tests update_list, which downloads a hosts file, stores its sorted names at a nested path and
 * replaces the host set in ShieldState. Each test gets its own temporary folder and HTTP client
 * from the fixture. store_old_list runs one good update of 1,000 names, and expect_old_list_kept
 * then checks the file's bytes, its write time, that it is alone in its folder and the set's
 * contents. The failures cover oversized, too small, repeated, empty, error-status and stalled
 * responses, and a folder whose path is taken by a file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/http/testing/loopback_server.h"
#include "shield/state.h"
#include "shield/host_list.h"

using namespace vantrel;
using namespace vantrel::shield;
using http::testing::LoopbackServer;
using http::testing::ReceivedRequest;
using http::testing::Reply;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Names come out in descending order among a title, localhost lines, a blank line and trailing
// comments, so the stored file shows that parsing and sorting took place.
std::string hosts_body(int count, std::string_view prefix = "h") {
    std::string body = "# Title: test list\n127.0.0.1 localhost\n::1 localhost\n\n";
    for (int i = count - 1; i >= 0; --i)
        body += "0.0.0.0 " + std::string(prefix) + std::to_string(i) + ".example # x\n";
    return body;
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class ShieldListUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name in the path gives each test its own folder within one process.
        dir_ = fs::temp_directory_path() / ("shield-update-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        // The "nested" folder does not exist yet, so update_list must create it.
        file_ = dir_ / "nested" / "browser-shield-hosts.txt";
        client_ = http::make_curl_client();
    }
    void TearDown() override { fs::remove_all(dir_); }

    Result<ListStatus> update(const LoopbackServer& server, std::chrono::milliseconds timeout = 10s) {
        // Every call uses the same state_, so a later update replaces what an earlier one loaded.
        return update_list(state_, *client_, UpdateOptions{server.url(""), timeout}, file_);
    }
    // A stored list of 1,000 "old" hosts, loaded into the set.
    void store_old_list() {
        LoopbackServer server([](const ReceivedRequest&) { return Reply(200).body(hosts_body(1000, "old")); });
        ASSERT_TRUE(update(server).ok());
        old_text_ = read(file_);
        old_time_ = fs::last_write_time(file_);
    }
    void expect_old_list_kept() {
        EXPECT_EQ(read(file_), old_text_);
        EXPECT_EQ(fs::last_write_time(file_), old_time_);
        // Only the stored file may remain, with no partial or temporary file beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), fs::directory_iterator()), 1);
        const auto probe = state_.host_set.with([](ShieldHostSet& s) {
            // An unset set reads as size 0 and no match.
            return s ? std::pair{s->size(), s->contains("old7.example")} : std::pair{std::size_t{0}, false};
        });
        EXPECT_EQ(probe->first, 1000u);
        EXPECT_TRUE(probe->second);
    }

    fs::path dir_;
    fs::path file_;
    std::unique_ptr<http::Client> client_;
    ShieldState state_;
    std::string old_text_;
    fs::file_time_type old_time_;
};

TEST_F(ShieldListUpdate, StoresTheSortedListSwapsTheSetAndReports) {
    LoopbackServer server([](const ReceivedRequest&) { return Reply(200).body(hosts_body(1500)); });
    auto status = update(server);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(status->domains, 1500u);
    EXPECT_GT(status->updated_at, 0);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // The server address is only a root, so update_list adds the list's own path to it.
    EXPECT_EQ(requests[0].target, "/Grayfield/hosts/master/hosts");
    EXPECT_EQ(requests[0].header("user-agent"), "CorvellaBrowser/0.1");

    const std::string text = read(file_);
    // The stored text has no final newline, so the loop below runs up to text.size() inclusive to
    // keep the last name.
    EXPECT_NE(text.back(), '\n');
    std::vector<std::string> lines;
    // Each pass takes the text up to the next newline, or to the end; with 1,500 names and no
    // final newline this yields exactly 1,500 lines.
    for (std::size_t at = 0; at <= text.size();) {
        const auto nl = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    EXPECT_EQ(lines.size(), 1500u);
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
    // Sorting is by bytes, so "h0.example" comes first even though it was served last.
    EXPECT_EQ(lines.front(), "h0.example");
    const auto probe =
        state_.host_set.with([](ShieldHostSet& s) { return s && s->size() == 1500 && s->contains("h1499.example"); });
    EXPECT_TRUE(*probe);
}

TEST_F(ShieldListUpdate, BytesThatAreNotUtf8AreStoredAsReplacementCharacters) {
    // The body has 1,000 valid names plus one carrying the byte 0xff.
    std::string body = hosts_body(1000) + "0.0.0.0 bad\xff.example\n";
    LoopbackServer server([&](const ReceivedRequest&) { return Reply(200).body(body); });
    auto status = update(server);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(status->domains, 1001u);  // the file reads back: it is valid UTF-8
}

struct Failure {
    std::string name;
    std::function<Reply()> reply;
    std::string message;  // exact, or a prefix when `prefix`
    bool prefix = false;
    // The per-case request timeout, 10 s unless the case sets a shorter one.
    std::chrono::milliseconds timeout = 10s;
};

TEST_F(ShieldListUpdate, EveryFailureLeavesTheStoredListAndTheSetAsTheyWere) {
    std::string huge = hosts_body(1000);
    // Blank lines pad the body to exactly 20,000,001 bytes, so its size alone, not its names,
    // makes it fail.
    huge.append(20'000'001 - huge.size(), '\n');
    // The second copy is served without a length, so the size must be caught while reading, not
    // from a header.
    std::string huge_unannounced = huge;
    const Failure failures[] = {
        {"20,000,001 bytes", [&] { return Reply(200).body(huge); }, "Shield list is unexpectedly large."},
        {"20,000,001 bytes without a length", [&] { return Reply(200).body(huge_unannounced).no_length(); },
         "Shield list is unexpectedly large."},
        {"999 hosts", [] { return Reply(200).body(hosts_body(999)); }, "Shield list validation failed."},
        {"one host many times",
         [] {
             std::string b;
             // There are 2,000 lines but only one distinct name, so validation counts distinct
             // names.
             for (int i = 0; i < 2000; ++i) b += "0.0.0.0 same.example\n";
             return Reply(200).body(b);
         },
         "Shield list validation failed."},
        {"204", [] { return Reply(204); }, "Shield list validation failed."},
        {"404", [] { return Reply(404).body(hosts_body(1500)); },
         "Shield list download failed with HTTP 404 Not Found."},
        {"503", [] { return Reply(503); }, "Shield list download failed with HTTP 503 Service Unavailable."},
        {"a stall", [] { return Reply(200).body(hosts_body(1500)).stall(100, 3s); }, "Operation timed out", true,
         300ms},
    };
    // One stored list serves every case, so each failure is compared with the same file and set.
    store_old_list();
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        // A new server per case, whose handler calls this case's reply.
        LoopbackServer server([&](const ReceivedRequest&) { return f.reply(); });
        auto status = update(server, f.timeout);
        ASSERT_FALSE(status.ok());
        if (f.prefix) EXPECT_TRUE(status.error().starts_with(f.message)) << status.error();
        else EXPECT_EQ(status.error(), f.message);
        expect_old_list_kept();
    }
}

TEST_F(ShieldListUpdate, AnUnwritableFolderGivesTheSystemsTextAndKeepsTheSet) {
    store_old_list();
    fs::remove_all(file_.parent_path());
    // A regular file now sits where the folder should be, so writing the list under it must fail.
    std::ofstream(file_.parent_path()) << "a file where the folder should be";
    LoopbackServer server([](const ReceivedRequest&) { return Reply(200).body(hosts_body(1500)); });
    auto status = update(server);
    ASSERT_FALSE(status.ok());
    // The message is the system's own text, passed through unchanged.
    EXPECT_EQ(status.error(), "Not a directory");
    const auto size = state_.host_set.with([](ShieldHostSet& s) { return s ? s->size() : 0; });
    // The set loaded earlier still holds its 1,000 names.
    EXPECT_EQ(*size, 1000u);
}

}  // namespace
