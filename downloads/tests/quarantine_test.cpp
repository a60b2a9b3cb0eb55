/*
 * Tests quarantine_assessed, quarantine_download, run_managed_download, start_managed_download and
 * control_managed_download. They run against a real curl client talking to a loopback server, or a
 * FakeClient where an https address is needed. The cases cover the size limit, status errors, both
 * time-outs, pause, resume and cancel through the DownloadManager, progress-event pacing,
 * redirects, name collisions and a file planted during the scan. The fixture puts the quarantine
 * folder under a temporary directory and names files from a counting clock. main() initialises the
 * HTTP library before any test runs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "download_test_support.h"
#include "downloads/quarantine.h"
#include "platform/crypto/sha256.h"
#include "platform/http/testing/fake_client.h"
#include "platform/http/testing/loopback_server.h"
#include "temp_folder.h"

using namespace vantrel;
using namespace vantrel::downloads;
namespace fs = std::filesystem;
using http::testing::FakeClient;
using http::testing::FakeReply;
using http::testing::LoopbackServer;
using http::testing::ReceivedRequest;
using http::testing::Reply;
using std::chrono::milliseconds;

namespace {

// Bytes that differ from place to place, so a misplaced piece changes the digest.
std::string pattern(std::size_t n) {
    // Starts as n zero bytes, each overwritten in turn.
    std::string s(n, '\0');
    // Fixed seed, so every call with the same n gives the same bytes.
    std::uint32_t x = 2463534242u;
    for (auto& c : s) {
        // One 32-bit xorshift step per byte; the byte keeps the low eight bits of the new state.
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

std::string read_file(const fs::path& p) {
    // Binary mode, so the bytes come back exactly as stored; a missing file reads as an empty
    // string.
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Returns a default ScanOutcome for every file, which the reports show as "scanner_unavailable".
struct NoScanner : Scanner {
    ScanOutcome scan(const fs::path&) override { return {}; }
};

class Downloads : public ::testing::Test {
protected:
    // A real curl client, so loopback tests go through the actual HTTP stack.
    Downloads() : client_(http::make_curl_client()) {
        settings_.client = client_.get();
        // The folder is not created here; the blocked-assessment test checks it still does not
        // exist afterwards.
        settings_.folder = tmp_.path() / "quarantine";
        // With the CountingClock the first file name of each test starts with 1700000000000, and
        // each later reading is one higher.
        settings_.clock = &clock_;
        settings_.read_timeout = milliseconds(5'000);
        settings_.managed_timeout = milliseconds(60'000);
    }
    // Runs a managed download to the end on the calling thread, with the https assessment pointed
    // at url.
    Result<ManagedDownloadProgress> managed(const std::string& id, const std::string& url,
                                            const std::string& name = "file.bin") {
        return run_managed_download(id, assessment_at(url, name), settings_, events_, manager_);
    }
    TempFolder tmp_;
    std::unique_ptr<http::Client> client_;
    CountingClock clock_;
    DownloadSettings settings_;
    RecordingSink events_;
    DownloadManager manager_;
    NoScanner scanner_;
};

// Matches the number in the size-limit message and the security profile's max_download_bytes.
constexpr std::uint64_t kLimit = 67'108'864;

}  // namespace

TEST_F(Downloads, ExactlyTheLimitIsAcceptedAndOneByteMoreIsRefused) {
    // Exactly kLimit bytes of pattern data; over adds one byte.
    const std::string exact = pattern(kLimit);
    const std::string over = exact + "x";
    LoopbackServer server([&](const ReceivedRequest& req) {
        // Every target but /exact.bin gets the oversized body.
        const std::string& body = req.target == "/exact.bin" ? exact : over;
        Reply r(200);
        r.body(body);
        // 1 << 20 is 1048576 bytes per chunk.
        if (req.target == "/chunked.bin") r.chunked(1 << 20);  // no announced length: the running total decides
        return r;
    });
    const std::string digest = crypto::sha256_hex(exact);

    auto q = quarantine_assessed(assessment_at(server.url("/exact.bin"), "exact.bin"), settings_, scanner_);
    ASSERT_TRUE(q) << q.error();
    EXPECT_EQ(q->bytes, kLimit);
    EXPECT_EQ(q->sha256, digest);
    EXPECT_EQ(crypto::sha256_file_hex(q->quarantine_path).value(), digest);
    // The first clock reading names this file; the managed download below takes a later reading,
    // so the two names differ.
    EXPECT_EQ(q->quarantine_path.filename(), "1700000000000-exact.bin");

    auto m = managed("exact", server.url("/exact.bin"), "exact.bin");
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->state, "quarantined");
    EXPECT_EQ(m->downloaded, kLimit);
    EXPECT_EQ(crypto::sha256_file_hex(m->path).value(), digest);
    // Both kept files are removed so the folder starts empty, letting the checks below prove the
    // refused downloads left nothing behind.
    fs::remove(q->quarantine_path);
    fs::remove(m->path);

    for (const char* path : {"/over.bin", "/chunked.bin"}) {
        SCOPED_TRACE(path);
        auto q2 = quarantine_assessed(assessment_at(server.url(path)), settings_, scanner_);
        ASSERT_FALSE(q2);
        // The same sentence whether the size was announced or only counted as chunks arrived.
        EXPECT_EQ(q2.error(), "Download exceeds 67108864 bytes safety limit.");
        auto m2 = managed("over", server.url(path));
        ASSERT_FALSE(m2);
        EXPECT_EQ(m2.error(), "Download exceeds 67108864 bytes safety limit.");
        EXPECT_TRUE(files_in(settings_.folder).empty());
    }
}

TEST_F(Downloads, AnnouncedOversizeIsRefusedBeforeAnyFileExists) {
    LoopbackServer server(
        [](const ReceivedRequest&) { return Reply(200).announce_length(100ull << 20).body(std::string(1000, 'a')); });
    auto q = quarantine_assessed(assessment_at(server.url("/big.iso")), settings_, scanner_);
    ASSERT_FALSE(q);
    EXPECT_EQ(q.error(), "Download exceeds 67108864 bytes safety limit.");
    auto m = managed("big", server.url("/big.iso"));
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error(), "Download exceeds 67108864 bytes safety limit.");
    EXPECT_TRUE(files_in(settings_.folder).empty());
    // The managed download sent its starting event before the refusal, and nothing after it.
    EXPECT_EQ(events_.states("big"), std::vector<std::string>{"starting"});
}

TEST_F(Downloads, BadStatusCarriesTheStandardStatusText) {
    LoopbackServer server([](const ReceivedRequest& req) {
        // The server's own reason phrase is ignored; the message uses the standard text for the
        // code.
        return Reply(req.target == "/gone" ? 404 : 503).reason("Whatever The Server Says").body("<html>nope</html>");
    });
    auto q = quarantine_assessed(assessment_at(server.url("/gone")), settings_, scanner_);
    ASSERT_FALSE(q);
    EXPECT_EQ(q.error(), "Download failed with HTTP 404 Not Found");
    auto m = managed("busy", server.url("/busy"));
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error(), "Download failed with HTTP 503 Service Unavailable");
    EXPECT_TRUE(files_in(settings_.folder).empty());
    // The entry went with the failed download.
    EXPECT_EQ(control_managed_download("busy", "pause", manager_).error(), "Active download unavailable.");
}

TEST_F(Downloads, AStallHitsTheReadTimeOutAndLeavesNoFile) {
    // Well below the server's 5 s stall, so the read time-out fires.
    settings_.read_timeout = milliseconds(300);
    LoopbackServer server([](const ReceivedRequest&) {
        return Reply(200).body(std::string(100'000, 'z')).stall(20'000, milliseconds(5'000));
    });
    auto q = quarantine_assessed(assessment_at(server.url("/slow.bin")), settings_, scanner_);
    ASSERT_FALSE(q);
    // The millisecond count in the message comes from read_timeout.
    EXPECT_EQ(q.error(), "The request timed out: the response stalled for 300 milliseconds.");
    // A stalled quarantine download leaves no file at all, unlike the managed case below.
    EXPECT_TRUE(files_in(settings_.folder).empty());
}

TEST_F(Downloads, ManagedDownloadTimeOutKeepsThePartialFile) {
    // Only the managed download's overall limit is lowered; read_timeout stays at 5 s, so this
    // limit fires first.
    settings_.managed_timeout = milliseconds(500);
    LoopbackServer server([](const ReceivedRequest&) {
        return Reply(200).body(std::string(100'000, 'z')).stall(20'000, milliseconds(5'000));
    });
    auto m = managed("stalled", server.url("/slow.bin"));
    ASSERT_FALSE(m);
    EXPECT_NE(m.error().find("timed out"), std::string::npos) << m.error();
    const auto left = files_in(settings_.folder);
    // Exactly one file remains: the partial one, under its .part name.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].extension(), ".part");
    // The entry was removed when the download failed.
    EXPECT_EQ(control_managed_download("stalled", "cancel", manager_).error(), "Active download unavailable.");
}

TEST_F(Downloads, PauseEmitsOnePausedEventAndResumeCompletes) {
    // 512 KiB sent in 16 KiB pieces 5 ms apart, 32 pieces in all.
    const std::string body = pattern(512 * 1024);
    LoopbackServer server(
        [&](const ReceivedRequest&) { return Reply(200).body(body).trickle(16 * 1024, milliseconds(5)); });
    // Pause right after the first chunk, from the download's own event.
    events_.on_event = [&](const Json& e) {
        // on_event runs before the event is stored, so a count of zero marks the first downloading
        // event. The pause is thus requested from the download's own thread.
        if (e.at("state") == "downloading" && count_state(events_.events(), "downloading") == 0) {
            ASSERT_TRUE(control_managed_download("p", "pause", manager_));
        }
    };
    // The download blocks while paused, so it runs on a thread of its own.
    auto done = std::async(std::launch::async, [&] { return managed("p", server.url("/paused.bin"), "paused.bin"); });
    ASSERT_TRUE(events_.wait_for([](const auto& ev) { return count_state(ev, "paused") == 1; }));
    // The paused download keeps polling, and staying paused must not send more paused events.
    std::this_thread::sleep_for(milliseconds(600));  // five polls and more while paused
    EXPECT_EQ(count_state(events_.events(), "paused"), 1u);
    ASSERT_TRUE(control_managed_download("p", "resume", manager_));
    auto m = done.get();
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->state, "quarantined");
    EXPECT_EQ(m->progress, 100);
    EXPECT_EQ(crypto::sha256_file_hex(m->path).value(), crypto::sha256_hex(body));
    // Named after the first clock reading.
    EXPECT_EQ(fs::path(m->path).filename(), "1700000000000-paused.bin");

    const auto states = events_.states("p");
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(states.front(), "starting");
    EXPECT_EQ(states[1], "downloading");
    EXPECT_EQ(states[2], "paused");
    EXPECT_EQ(states.back(), "quarantined");
    EXPECT_EQ(count_state(events_.events(), "paused"), 1u);
    // Progress only grows, and every event before the end names the partial file.
    std::uint64_t last = 0;
    for (const Json& e : events_.events()) {
        EXPECT_GE(e.at("downloaded").get<std::uint64_t>(), last);
        last = e.at("downloaded").get<std::uint64_t>();
        if (e.at("state") != "quarantined") {
            // Until the end, the path in each event is the final path plus .part.
            EXPECT_EQ(e.at("path"), m->path + ".part");
        }
        if (e.at("state") == "downloading") {
            // Integer division: 16384 of 524288 bytes gives 3.
            EXPECT_EQ(e.at("progress"), last * 100 / body.size());
        }
    }
    // The finished download removed its entry.
    EXPECT_EQ(control_managed_download("p", "resume", manager_).error(), "Active download unavailable.");
}

TEST_F(Downloads, CancelWhilePausedEndsWithTheCanceledRecord) {
    LoopbackServer server([](const ReceivedRequest&) {
        return Reply(200).body(std::string(256 * 1024, 'c')).trickle(16 * 1024, milliseconds(5));
    });
    events_.on_event = [&](const Json& e) {
        if (e.at("state") == "downloading" && count_state(events_.events(), "downloading") == 0) {
            ASSERT_TRUE(control_managed_download("c", "pause", manager_));
        }
    };
    auto done = std::async(std::launch::async, [&] { return managed("c", server.url("/c.bin"), "c.bin"); });
    ASSERT_TRUE(events_.wait_for([](const auto& ev) { return count_state(ev, "paused") == 1; }));
    // An unknown action is refused and does not end the download.
    EXPECT_EQ(control_managed_download("c", "stop", manager_).error(), "Unknown download action.");
    ASSERT_TRUE(control_managed_download("c", "cancel", manager_));
    auto m = done.get();
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->state, "canceled");
    EXPECT_EQ(m->message, "Download canceled and partial file removed.");
    // The reported path is the partial file's, which no longer exists.
    EXPECT_EQ(fs::path(m->path).extension(), ".part");
    EXPECT_FALSE(fs::exists(m->path));
    EXPECT_TRUE(files_in(settings_.folder).empty());
    EXPECT_EQ(events_.states("c").back(), "canceled");
    EXPECT_EQ(control_managed_download("c", "cancel", manager_).error(), "Active download unavailable.");
}

TEST_F(Downloads, WithoutALengthTotalAndProgressStayNullUntilTheEnd) {
    // no_length() sends no length, so the total stays unknown.
    LoopbackServer server([](const ReceivedRequest&) { return Reply(200).body(std::string(40'000, 'n')).no_length(); });
    auto m = managed("n", server.url("/n.txt"), "n.txt");
    ASSERT_TRUE(m) << m.error();
    for (const Json& e : events_.events()) {
        EXPECT_TRUE(e.at("total").is_null());
        if (e.at("state") != "quarantined") {
            EXPECT_TRUE(e.at("progress").is_null());
        }
    }
    // Only the final event knows the whole size and reports 100.
    EXPECT_EQ(events_.events().back().at("progress"), 100);
    EXPECT_EQ(events_.events().back().at("downloaded"), 40'000);
    // The first event shows every field, with the path made absolute and named after the first
    // clock reading.
    EXPECT_EQ(
        events_.events().front(),
        Json::parse(
            R"({"id":"n","url":")" + server.url("/n.txt") + R"(","file_name":"n.txt","path":")" +
            (fs::absolute(settings_.folder) / "1700000000000-n.txt.part").string() +
            R"(","state":"starting","downloaded":0,"total":null,"progress":null,"message":"Preparing secure download."})"));
    // Every event is sent under the same name.
    for (const auto& name : events_.names()) EXPECT_EQ(name, "browser-download-progress");
}

TEST_F(Downloads, ProgressEventsComeEachWholePercentOrAfterTheInterval) {
    struct Case {
        const char* name;
        bool announce_length;
        std::int64_t step_ms;  // how far the clock moves per reading
    };
    // Each case gets its own copy, sink, body, server and fake clock.
    for (const Case c : {Case{"frozen clock, known length", true, 0}, Case{"30 ms per chunk, no length", false, 30},
                         Case{"frozen clock, no length", false, 0}}) {
        SCOPED_TRACE(c.name);
        RecordingSink events;
        const std::string body = pattern(2 * 1024 * 1024);
        LoopbackServer server([&](const ReceivedRequest&) {
            // 4 KiB pieces with no delay: 512 of them for the 2 MiB body.
            Reply r = Reply(200).body(body).trickle(4 * 1024, milliseconds(0));
            if (!c.announce_length) r.no_length();
            return r;
        });
        auto clock = std::make_shared<std::int64_t>(0);
        auto readings = std::make_shared<int>(0);
        // Replaces the download's time source. Each reading adds step_ms to a counter and is
        // counted, so the test decides how much time passes between chunks. The lambda holds
        // shared pointers, so it stays valid after this iteration ends.
        settings_.ticks = [=] {
            ++*readings;
            return *clock += c.step_ms;
        };
        auto m = run_managed_download("t", assessment_at(server.url("/t.bin"), "t.bin"), settings_, events, manager_);
        ASSERT_TRUE(m) << m.error();
        const auto all = events.events();
        const std::size_t downloading = count_state(all, "downloading");
        ASSERT_GT(*readings, 8) << "the body must arrive in many chunks";
        EXPECT_EQ(all.front().at("state"), "starting");
        EXPECT_EQ(all[1].at("state"), "downloading") << "the first chunk is always reported";
        EXPECT_EQ(all.back().at("state"), "quarantined");
        EXPECT_EQ(all.back().at("downloaded"), body.size());
        EXPECT_EQ(all.back().at("progress"), 100);
        // In the 30 ms case, ten readings would give events at readings 1, 5 and 9, matching (10 +
        // 3) / 4, which is 3.
        if (c.announce_length) {
            // One event per whole percent at most, each with a new percentage.
            EXPECT_LE(downloading, 101u);
            std::optional<int> previous;
            for (const Json& e : all) {
                if (e.at("state") != "downloading") continue;
                const int now = e.at("progress").get<int>();
                if (previous) {
                    EXPECT_GT(now, *previous);
                }
                previous = now;
            }
        } else if (c.step_ms == 0) {
            // With a frozen clock and no length, neither the interval nor a new percentage
            // triggers any event after the first.
            EXPECT_EQ(downloading, 1u) << "no time passes and no percentage is known";
        } else {
            // Readings at 30, 60, 90, ... ms: the first chunk, then every fourth (120 ms later).
            EXPECT_EQ(downloading, static_cast<std::size_t>((*readings + 3) / 4));
        }
    }
}

TEST_F(Downloads, EmptyBodyStillMakesAFile) {
    // A 200 reply with no body.
    LoopbackServer server([](const ReceivedRequest&) { return Reply(200); });
    auto q = quarantine_assessed(assessment_at(server.url("/e")), settings_, scanner_);
    ASSERT_TRUE(q) << q.error();
    // Zero bytes still produce a kept file and a digest.
    EXPECT_EQ(q->bytes, 0u);
    EXPECT_EQ(q->sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    auto m = managed("e", server.url("/e"));
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->state, "quarantined");
    // The managed download keeps a file for an empty body as well.
    EXPECT_TRUE(fs::exists(m->path));
}

TEST_F(Downloads, RedirectsAreFollowedOnlyToHttps) {
    LoopbackServer server([&](const ReceivedRequest& req) {
        // The Location is relative, so it points back at the plain-http loopback server and has to
        // be refused.
        if (req.target == "/start") return Reply(302).header("Location", "/plain");
        return Reply(200).body("should never be fetched");
    });
    auto q = quarantine_assessed(assessment_at(server.url("/start")), settings_, scanner_);
    ASSERT_FALSE(q);
    EXPECT_EQ(q.error(), "Download redirected to an address that is not HTTPS.");
    auto m = managed("r", server.url("/start"));
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error(), "Download redirected to an address that is not HTTPS.");
    // /start once from each call; /plain is never requested.
    EXPECT_EQ(server.requests().size(), 2u);  // one each, the redirect target never
    EXPECT_TRUE(files_in(settings_.folder).empty());
}

TEST_F(Downloads, HttpsRedirectIsFollowed) {
    // An https address needs a FakeClient, since the loopback server speaks only plain http.
    FakeClient fake([](const http::Request& req) {
        if (req.url == "https://downloads.example/tool.zip")
            return FakeReply{
                .status = 301, .headers = {{"Location", "https://cdn.example/v2/tool.zip?sig=1"}}, .chunks = {"moved"}};
        if (req.url == "https://cdn.example/v2/tool.zip?sig=1")
            return FakeReply{.status = 200, .chunks = {"PK\x03\x04", "rest"}};
        return FakeReply{.status = 404};
    });
    settings_.client = &fake;
    auto q = quarantine_download("https://downloads.example/tool.zip", settings_, scanner_);
    ASSERT_TRUE(q) << q.error();
    // The length is given so the string is taken as exactly these eight bytes.
    EXPECT_EQ(read_file(q->quarantine_path), std::string("PK\x03\x04rest", 8));
    ASSERT_EQ(fake.requests().size(), 2u);
    EXPECT_EQ(fake.requests()[0].user_agent, "CorvellaBrowser/0.1");
    // The client is told to refuse redirects, so the download follows Location itself, after
    // checking it is https; that is why the fake saw two requests.
    EXPECT_EQ(fake.requests()[0].redirects, http::Redirects::refuse);
    EXPECT_EQ(q->scan.status, "scanner_unavailable");
    EXPECT_FALSE(q->released);
}

TEST_F(Downloads, BlockedAssessmentsNeverReachTheNetwork) {
    FakeClient fake([](const http::Request&) { return FakeReply{}; });
    settings_.client = &fake;
    struct Case {
        const char* input;
        const char* message;
    };
    // The first address fails the assessment for plain http, the second for an executable
    // extension.
    const Case cases[] = {
        {"http://example.com/a.pdf",
         "Download blocked: Plain HTTP downloads are blocked. Use HTTPS. Archive, macro, disk image, or document .pdf "
         "requires scan and review."},
        {"https://example.com/setup.exe",
         "Download blocked: Executable or script extension .exe is blocked by default."},
    };
    for (const Case& c : cases) {
        auto q = quarantine_download(c.input, settings_, scanner_);
        EXPECT_EQ(q.error(), c.message);
        auto m = start_managed_download("id", c.input, settings_, events_, manager_);
        EXPECT_EQ(m.error(), c.message);
    }
    // An id of a space and a tab counts as missing.
    auto blank = start_managed_download(" \t", "https://example.com/a.zip", settings_, events_, manager_);
    EXPECT_EQ(blank.error(), "Download id is required.");
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(events_.events().empty());
    // No refused call created the quarantine folder.
    EXPECT_FALSE(fs::exists(settings_.folder));
}

TEST_F(Downloads, SameNameInTheSameMillisecondNeverTruncatesTheOther) {
    // Every name built from this clock is the same, so both downloads aim at one file name.
    const FixedClock same_instant(1'700'000'000'000);
    settings_.clock = &same_instant;
    // Each body is the request target, so a kept file shows which download wrote it.
    LoopbackServer server([](const ReceivedRequest& req) { return Reply(200).body(req.target); });
    auto first = quarantine_assessed(assessment_at(server.url("/first")), settings_, scanner_);
    ASSERT_TRUE(first) << first.error();
    auto second = quarantine_assessed(assessment_at(server.url("/second")), settings_, scanner_);
    ASSERT_FALSE(second);
    // The system's text for an existing file; the first download's file is not truncated.
    EXPECT_EQ(second.error(), "File exists");
    EXPECT_EQ(read_file(first->quarantine_path), "/first");
    // A managed download finishing onto an existing name leaves that file alone too.
    auto m = managed("same-ms", server.url("/third"));
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error(), "File exists");
    EXPECT_EQ(read_file(first->quarantine_path), "/first");
}

// Another process that can write the quarantine folder puts its own file where the
// download is going while the scanner runs. The report never describes bytes other than
// the ones kept: the scanned bytes are the quarantined bytes, or nothing is kept.
TEST_F(Downloads, TheScannedBytesAreTheQuarantinedBytes) {
    const FixedClock instant(1'700'000'000'000);
    settings_.clock = &instant;
    // Reads the file it is handed, then either creates a file at the quarantine name or rewrites
    // one already there, and always reports a finished scan.
    struct Planting : Scanner {
        fs::path quarantined;
        bool plant = false;
        std::string seen;
        ScanOutcome scan(const fs::path& f) override {
            seen = read_file(f);
            if (plant) std::ofstream(quarantined, std::ios::binary) << "planted payload";
            else if (fs::exists(quarantined))
                std::ofstream(quarantined, std::ios::binary | std::ios::trunc) << "swapped";
            ScanOutcome o;
            // A finished scan with exit code 0 and an OK line is reported as status clean.
            o.kind = ScanOutcome::Kind::finished;
            o.scanner = "ClamAV";
            o.exit_code = 0;
            o.out = f.string() + ": OK\n";
            return o;
        }
    } planting;
    // The name a download of tool.zip gets from the fixed clock.
    planting.quarantined = fs::absolute(settings_.folder) / "1700000000000-tool.zip";
    LoopbackServer server([](const ReceivedRequest&) { return Reply(200).body("PK\x03\x04 the real archive"); });

    // Rewriting the file at the quarantine name during the scan: the scanner never read
    // from there, and what is kept is what it read.
    auto q = quarantine_assessed(assessment_at(server.url("/tool.zip"), "tool.zip"), settings_, planting);
    ASSERT_TRUE(q) << q.error();
    // The scanner read the downloaded bytes, not anything written at the quarantine name.
    EXPECT_EQ(planting.seen, "PK\x03\x04 the real archive");
    EXPECT_EQ(read_file(q->quarantine_path), planting.seen);
    EXPECT_EQ(q->sha256, crypto::sha256_hex(planting.seen));
    EXPECT_EQ(q->scan.status, "clean");
    // The reported scan path is the quarantine path, even though the scanner was handed another
    // file.
    EXPECT_EQ(q->scan.path, q->quarantine_path.string());
    // Removed so the second run starts with the name free.
    fs::remove(q->quarantine_path);

    // A file planted at that name during the scan is left alone and nothing is reported.
    planting.plant = true;
    auto planted = quarantine_assessed(assessment_at(server.url("/tool.zip"), "tool.zip"), settings_, planting);
    ASSERT_FALSE(planted);
    EXPECT_EQ(planted.error(), "File exists");
    // The download refuses rather than overwrite the planted file.
    EXPECT_EQ(read_file(planting.quarantined), "planted payload");
}

// A second start under a running id takes the entry over; whichever ends first removes
// only its own entry, so the other stays controllable.
TEST_F(Downloads, AnIdStartedTwiceKeepsTheLaterDownloadsControl) {
    LoopbackServer server([](const ReceivedRequest&) {
        return Reply(200).body(std::string(256 * 1024, 's')).trickle(16 * 1024, milliseconds(5));
    });
    // Pauses the first download at its first downloading event, so it stays registered.
    events_.on_event = [&](const Json& e) {
        if (e.at("state") == "downloading" && count_state(events_.events(), "downloading") == 0)
            (void)control_managed_download("same", "pause", manager_);
    };
    auto first = std::async(std::launch::async, [&] { return managed("same", server.url("/a.bin"), "a.bin"); });
    ASSERT_TRUE(events_.wait_for([](const auto& ev) { return count_state(ev, "paused") == 1; }));
    // Keeps the first download's control object before the second start replaces the map entry.
    std::shared_ptr<DownloadControl> first_control = manager_.with([](DownloadMap& m) { return m.at("same"); }).value();

    // The first download already sent one downloading event, so a count of one here marks the
    // second download's first.
    events_.on_event = [&](const Json& e) {
        if (e.at("state") == "downloading" && e.at("file_name") == "b.bin" &&
            count_state(events_.events(), "downloading") == 1)
            (void)control_managed_download("same", "pause", manager_);
    };
    auto second = std::async(std::launch::async, [&] { return managed("same", server.url("/b.bin"), "b.bin"); });
    ASSERT_TRUE(events_.wait_for([](const auto& ev) { return count_state(ev, "paused") == 2; }));

    // control_managed_download would now reach the second download's entry, so the cancel goes
    // straight into the first one's own control.
    first_control->store(kCancel);  // only the first download still holds this
    auto a = first.get();
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->state, "canceled");
    // The second download's entry survived the first one's end.
    ASSERT_TRUE(control_managed_download("same", "resume", manager_));
    auto b = second.get();
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(b->state, "quarantined");
    // After the second download ends, the id is no longer registered.
    EXPECT_EQ(control_managed_download("same", "resume", manager_).error(), "Active download unavailable.");
}

TEST_F(Downloads, AnUnusableManagerIsReported) {
    (void)manager_.with([](DownloadMap&) -> int { throw std::runtime_error("failed while holding the lock"); });
    FakeClient fake([](const http::Request&) { return FakeReply{}; });
    settings_.client = &fake;
    // The throw inside with() left the manager unusable, so the start fails before any request and
    // the control call fails the same way.
    auto m = start_managed_download("x", "https://example.com/a.zip", settings_, events_, manager_);
    EXPECT_EQ(m.error(), "Download manager unavailable.");
    EXPECT_EQ(control_managed_download("x", "pause", manager_).error(), "Download manager unavailable.");
    EXPECT_TRUE(fake.requests().empty());
}

TEST(DownloadRules, ProgressAndNames) {
    // No total, or a total of zero, gives no percentage.
    EXPECT_EQ(progress_percent(0, std::nullopt), std::nullopt);
    EXPECT_EQ(progress_percent(10, 0), std::nullopt);
    EXPECT_EQ(progress_percent(0, 200), 0);
    // Rounds down: 199 of 200 is 99, not 100.
    EXPECT_EQ(progress_percent(199, 200), 99);
    EXPECT_EQ(progress_percent(200, 200), 100);
    EXPECT_EQ(progress_percent(500, 200), 100);  // more than announced
    // The full limit computes to 100 without overflow.
    EXPECT_EQ(progress_percent(kLimit, kLimit), 100);
    // The timestamp, a hyphen, then the file name unchanged, even when the name holds a hyphen
    // itself.
    EXPECT_EQ(quarantine_file_name(1'712'345'678'901, "a-b.zip"), "1712345678901-a-b.zip");
    EXPECT_EQ(http_failure_message(418), "Download failed with HTTP 418 I'm a teapot");
    // A code with no standard text gets this placeholder.
    EXPECT_EQ(http_failure_message(599), "Download failed with HTTP 599 <unknown status code>");
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Initialises the HTTP library once before any fixture builds a curl client; a failure ends
    // the run with exit code 1.
    if (auto s = http::global_init(); !s) return 1;
    return RUN_ALL_TESTS();
}
