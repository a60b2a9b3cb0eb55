/*
 * Tests the update download path: check_update's refusals, sanitise_file_name, progress_percent
 * and progress_payload, and download_official_update. Most tests use a FakeClient whose scripted
 * replies give status, body chunks and optional headers. One test uses the real curl client
 * against a loopback TLS server. Recorder captures every progress event through the sink, so tests
 * compare status sequences, byte counts and percents. Each download runs in its own TempFolder, so
 * leftover files can be asserted with names_in.
 */
#include <gtest/gtest.h>

#include "platform/crypto/sha256.h"
#include "platform/http/testing/fake_client.h"
#include "platform/http/testing/loopback_server.h"
#include "updates/download.h"
#include "updates/tests/temp_folder.h"

using namespace vantrel;
using namespace vantrel::updates;
using namespace vantrel::updates::testing;
using http::testing::FakeClient;
using http::testing::FakeReply;

namespace {

constexpr const char* kHost = "vantrel.app";
// The file name carries version 0.1.76; several tests expect it as the saved installer's name.
const std::string kUrl = "https://vantrel.app/downloads/Vantrel_0.1.76_x64-setup.exe";

// Deterministic bytes: since 131 is odd, i*131+7 takes every value mod 256, so bodies of 256 bytes
// or more hold every byte value, NUL included.
std::string body_of(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xff);
    return s;
}

// The sink captures this, so a Recorder must outlive any download that uses its sink.
struct Recorder {
    std::vector<Json> events;
    ProgressSink sink() {
        return [this](const Json& p) { events.push_back(p); };
    }
    std::vector<std::string> statuses() const {
        std::vector<std::string> s;
        for (const auto& e : events) s.push_back(e["status"]);
        return s;
    }
};

// announce=false sets announce_none, which the length tests use as "no announced length".
FakeReply reply(int status, std::vector<std::string> chunks, bool announce = true) {
    FakeReply r;
    r.status = status;
    r.chunks = std::move(chunks);
    r.announce_none = !announce;
    return r;
}

// The last piece may be shorter: 150,000 bytes in 10,000-byte pieces give 15 pieces, and 70,000 in
// 4,096 give 18 with 368 left over.
std::vector<std::string> chunks_of(const std::string& body, std::size_t piece) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < body.size(); i += piece) out.push_back(body.substr(i, piece));
    return out;
}

}  // namespace

TEST(UpdateChecks, RefusalsInTheirOrder) {
    const std::string sha(64, 'a');
    struct Case {
        std::string url;
        std::optional<std::string> sha;
        std::string error;      // empty: accepted
        std::string file_name;  // when accepted
    };
    const Case cases[] = {
        {kUrl, sha, "", "Vantrel_0.1.76_x64-setup.exe"},
        {"  HTTPS://VANTREL.APP/downloads/Setup.EXE \n", sha, "", "Setup.EXE"},
        {"https://vantrel.app/downloads/setup.msi?channel=x.zip#y", sha, "", "setup.msi"},
        {"https://vantrel.app/downloads/a/b/setup%20v1.msi", sha, "", "setup_20v1.msi"},
        {"https://vantrel.app:8443/downloads/setup.exe", sha, "", "setup.exe"},
        {"https://vantrel.app/downloads/./setup.exe", sha, "", "setup.exe"},
        {"http://vantrel.app/downloads/setup.exe", sha, "Only HTTPS update files can be downloaded.", ""},
        {"ftp://vantrel.app/downloads/setup.exe", sha, "Only HTTPS update files can be downloaded.", ""},
        {"http://evil.test/x.zip", std::nullopt, "Only HTTPS update files can be downloaded.", ""},
        {"https://cdn.vantrel.app/downloads/setup.exe", sha, "Only official Corvella update files can be downloaded.",
         ""},
        {"https://vantrel.app.evil.test/downloads/setup.exe", sha,
         "Only official Corvella update files can be downloaded.", ""},
        {"https://evil.test/downloads/setup.exe", sha, "Only official Corvella update files can be downloaded.", ""},
        {"https://vantrel.app@evil.test/downloads/setup.exe", sha,
         "Only official Corvella update files can be downloaded.", ""},
        {"https://evil.test/setup.zip", std::nullopt, "Only official Corvella update files can be downloaded.", ""},
        {"https://vantrel.app/downloads/../setup.exe", sha,
         "Only official Corvella download files can be used for updates.", ""},
        {"https://vantrel.app/downloads/%2e%2e/x.exe", sha,
         "Only official Corvella download files can be used for updates.", ""},
        {"https://vantrel.app/downloads/.%2E/x.exe", sha,
         "Only official Corvella download files can be used for updates.", ""},
        {"https://vantrel.app/download/setup.exe", sha,
         "Only official Corvella download files can be used for updates.", ""},
        {"https://vantrel.app/downloads", sha, "Only official Corvella download files can be used for updates.", ""},
        {"https://vantrel.app/x/downloads/setup.exe", sha,
         "Only official Corvella download files can be used for updates.", ""},
        {"https://vantrel.app/Downloads/setup.exe", sha,
         "Only official Corvella download files can be used for updates.", ""},
        {"https://vantrel.app/downloads/setup.zip", sha, "Only Windows installer files can be used for updates.", ""},
        {"https://vantrel.app/downloads/", sha, "Only Windows installer files can be used for updates.", ""},
        {"https://vantrel.app/downloads/.exe", sha, "Only Windows installer files can be used for updates.", ""},
        {"https://vantrel.app/downloads/setup.exe.txt", sha, "Only Windows installer files can be used for updates.",
         ""},
        {"https://vantrel.app/downloads/setup.zip", std::nullopt,
         "Only Windows installer files can be used for updates.", ""},
        {kUrl, std::nullopt, "The update manifest is missing a valid SHA-256 checksum.", ""},
        {kUrl, std::string(63, 'a'), "The update manifest is missing a valid SHA-256 checksum.", ""},
        {kUrl, std::string(65, 'a'), "The update manifest is missing a valid SHA-256 checksum.", ""},
        {kUrl, std::string(63, 'a') + "g", "The update manifest is missing a valid SHA-256 checksum.", ""},
        {kUrl, "", "The update manifest is missing a valid SHA-256 checksum.", ""},
        {kUrl, std::string(32, 'a') + " " + std::string(31, 'a'),
         "The update manifest is missing a valid SHA-256 checksum.", ""},
    };
    // Accepted cases must keep the 64-'a' checksum unchanged and yield the expected file name;
    // refused ones must give exactly the listed sentence.
    for (const auto& c : cases) {
        auto r = check_update(c.url, c.sha, kHost);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << c.url << ": " << r.error();
            EXPECT_EQ(r->file_name, c.file_name) << c.url;
            EXPECT_EQ(r->sha256, sha) << c.url;
        } else {
            ASSERT_FALSE(r) << c.url;
            EXPECT_EQ(r.error(), c.error) << c.url;
        }
    }
    // Checksums are trimmed and lower-cased.
    const std::string upper = " \t" + std::string(64, 'F') + "\n";
    EXPECT_EQ(check_update(kUrl, upper, kHost)->sha256, std::string(64, 'f'));
    // The address goes out as serialised after parsing.
    EXPECT_EQ(check_update(" HTTPS://Vantrel.App/downloads/a/../Setup.exe", std::string(64, '0'), kHost)->url,
              "https://vantrel.app/downloads/Setup.exe");
    // An address that does not parse gives the parser's own sentence.
    auto bad = check_update("not an address", std::string(64, '0'), kHost);
    // Only that a parser sentence exists is checked, not its wording.
    ASSERT_FALSE(bad);
    EXPECT_FALSE(bad.error().empty());
    EXPECT_NE(bad.error(), "Only HTTPS update files can be downloaded.");
}

// The pairs show several rules. Each disallowed character, "é" counted as one, becomes '_'. Dots
// are trimmed from both ends before underscores, so "_.setup._" keeps its dots. A name left empty
// becomes "download.bin". Output is cut to 160 characters, extension included.
TEST(UpdateChecks, FileNameSanitiser) {
    const std::pair<std::string, std::string> cases[] = {
        {"setup.exe", "setup.exe"},
        {"My Setup (1).exe", "My_Setup__1_.exe"},
        {"..setup.exe..", "setup.exe"},
        {"_.setup._", ".setup."},
        {"._._", "."},
        {"...", "download.bin"},
        {"", "download.bin"},
        {"été.msi", "t_.msi"},
        {std::string(200, 'a') + ".exe", std::string(160, 'a')},
        {"a%2Fb.exe", "a_2Fb.exe"},
    };
    for (const auto& [raw, want] : cases) EXPECT_EQ(sanitise_file_name(raw), want) << raw;
}

// The cases show that the percent is floored (2 of 3 is 66), capped at 100 (250 of 100) and 0 for
// an unknown or zero total. 2^62 of 2^63 gives 50, so multiplying by 100 must not overflow 64
// bits.
TEST(UpdateProgress, PercentAndPayload) {
    struct Case {
        std::uint64_t downloaded;
        std::optional<std::uint64_t> total;
        int percent;
    };
    const Case cases[] = {{0, std::nullopt, 0},
                          {500, std::nullopt, 0},
                          {5, 0, 0},
                          {0, 100, 0},
                          {1, 3, 33},
                          {2, 3, 66},
                          {99, 100, 99},
                          {100, 100, 100},
                          {250, 100, 100},
                          {std::uint64_t(1) << 62, std::uint64_t(1) << 63, 50}};
    for (const auto& c : cases) EXPECT_EQ(progress_percent(c.downloaded, c.total), c.percent) << c.downloaded;
    EXPECT_EQ(
        progress_payload("downloading", 65536, 131072).dump(),
        R"({"status":"downloading","downloaded":65536,"total":131072,"percent":50,"message":"Downloading update."})");
    EXPECT_EQ(
        progress_payload("starting", 0, std::nullopt).dump(),
        R"({"status":"starting","downloaded":0,"total":null,"percent":0,"message":"Preparing update download."})");
}

// 150,000 bytes arriving in 10,000-byte chunks still report per 65,536-byte block. Events come at
// 65,536 (43%, from 6,553,600/150,000), 131,072 (87%) and the 18,928-byte rest (100%). The first
// event precedes the response, hence its null total.
TEST(UpdateDownload, StreamsVerifiesAndPutsTheInstallerInPlace) {
    TempFolder t;
    const std::string body = body_of(150'000);
    FakeClient client([&](const http::Request&) { return reply(200, chunks_of(body, 10'000)); });
    Recorder rec;
    VerifiedInstallers verified;
    const DownloadSettings settings{kHost, t.path() / "updates", &verified};
    auto r = download_official_update(client, settings, rec.sink(), kUrl, "0.1.76", crypto::sha256_hex(body));
    ASSERT_TRUE(r) << r.error();

    const auto folder = t.path() / "updates";
    EXPECT_EQ(r->installer_path, folder / "Vantrel_0.1.76_x64-setup.exe");
    EXPECT_EQ(r->to_json().dump(), Json({{"installer_path", (folder / "Vantrel_0.1.76_x64-setup.exe").string()},
                                         {"file_name", "Vantrel_0.1.76_x64-setup.exe"},
                                         {"sha256", crypto::sha256_hex(body)},
                                         {"bytes", 150000},
                                         {"version", "0.1.76"}})
                                       .dump());
    EXPECT_EQ(read_file(r->installer_path), body);
    // Only the final name remains, so the partial download file has been moved into place.
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"Vantrel_0.1.76_x64-setup.exe"});
    EXPECT_EQ(verified.digest_of(r->installer_path), crypto::sha256_hex(body));

    // Whole 65,536-byte blocks, then the rest, each followed by its event.
    const std::vector<std::string> expected_statuses{"starting",    "downloading", "downloading",
                                                     "downloading", "verifying",   "ready"};
    EXPECT_EQ(rec.statuses(), expected_statuses);
    const std::uint64_t downloaded[] = {0, 65536, 131072, 150000, 150000, 150000};
    const int percent[] = {0, 43, 87, 100, 100, 100};
    for (std::size_t i = 0; i < rec.events.size(); ++i) {
        EXPECT_EQ(rec.events[i]["downloaded"], downloaded[i]) << i;
        EXPECT_EQ(rec.events[i]["percent"], percent[i]) << i;
        EXPECT_EQ(rec.events[i]["total"], i == 0 ? Json() : Json(150000)) << i;
    }
    EXPECT_EQ(rec.events.back()["message"], "Update ready. Restart to apply it.");
    EXPECT_EQ(client.requests().at(0).url, kUrl);
}

// 70,000 bytes are one 65,536-byte block plus 4,464 bytes, hence two "downloading" events among
// five.
TEST(UpdateDownload, NoAnnouncedLengthMeansNullTotalAndZeroPercent) {
    TempFolder t;
    const std::string body = body_of(70'000);
    FakeClient client([&](const http::Request&) { return reply(200, chunks_of(body, 4096), false); });
    Recorder rec;
    auto r = download_official_update(client, {kHost, t.path(), nullptr}, rec.sink(), kUrl, "0.1.76",
                                      crypto::sha256_hex(body));
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(rec.events.size(), 5u);  // starting, a whole block and the rest, verifying, ready
    for (const auto& e : rec.events) {
        EXPECT_TRUE(e["total"].is_null());
        EXPECT_EQ(e["percent"], 0);
    }
}

// The body's hash differs from the expected one, so the download must be deleted and no digest
// recorded.
TEST(UpdateDownload, AChecksumMismatchLeavesNothingBehind) {
    TempFolder t;
    const std::string body = body_of(100'000);
    FakeClient client([&](const http::Request&) { return reply(200, {body}); });
    Recorder rec;
    VerifiedInstallers verified;
    auto r = download_official_update(client, {kHost, t.path(), &verified}, rec.sink(), kUrl, "0.1.76",
                                      crypto::sha256_hex(body + "x"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Update checksum mismatch. The installer was not applied.");
    EXPECT_TRUE(names_in(t.path()).empty());
    EXPECT_EQ(rec.statuses().back(), "verifying");  // no "ready", and no event for the failure
    EXPECT_FALSE(verified.digest_of(t.path() / "Vantrel_0.1.76_x64-setup.exe"));
}

// A stale ".part" file and an older installer are both replaced; only the verified installer
// remains.
TEST(UpdateDownload, AnExistingInstallerIsReplacedByTheVerifiedOne) {
    TempFolder t;
    write_file(t.path() / "Vantrel_0.1.76_x64-setup.exe", "old installer");
    write_file(t.path() / "Vantrel_0.1.76_x64-setup.exe.part", "stale part from a failed attempt");
    const std::string body = body_of(1000);
    FakeClient client([&](const http::Request&) { return reply(200, {body}); });
    Recorder rec;
    ASSERT_TRUE(download_official_update(client, {kHost, t.path(), nullptr}, rec.sink(), kUrl, "0.1.76",
                                         crypto::sha256_hex(body)));
    EXPECT_EQ(read_file(t.path() / "Vantrel_0.1.76_x64-setup.exe"), body);
    EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"Vantrel_0.1.76_x64-setup.exe"});
}

// Each case breaks a different check. None may send a request, emit an event or even create the
// updates folder.
TEST(UpdateDownload, RefusedAddressesNeverReachTheNetworkOrTheDisk) {
    const std::string sha(64, '0');
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"https://vantrel.app/downloads/%2e%2e/x.exe", sha}, {"https://www.vantrel.app/downloads/x.exe", sha},
        {"https://vantrel.app/downloads/x.dmg", sha},        {kUrl, std::string(63, '0')},
        {"http://vantrel.app/downloads/x.exe", sha},
    };
    for (const auto& [url, checksum] : cases) {
        TempFolder t;
        FakeClient client([](const http::Request&) { return FakeReply{}; });
        Recorder rec;
        auto r = download_official_update(client, {kHost, t.path() / "updates", nullptr}, rec.sink(), url, "0.1.76",
                                          checksum);
        ASSERT_FALSE(r) << url;
        EXPECT_TRUE(client.requests().empty()) << url;
        EXPECT_TRUE(rec.events.empty()) << url;
        EXPECT_FALSE(std::filesystem::exists(t.path() / "updates")) << url;
    }
}

// 599 has no reason phrase, so the client's "<unknown status code>" text appears in the sentence.
// The fake asserts every request refuses redirects. An error page writes no file and emits only
// "starting".
TEST(UpdateDownload, HttpFailuresAndRedirects) {
    struct Case {
        int status;
        std::vector<http::Header> headers;
        std::string error;
    };
    const Case cases[] = {
        {404, {}, "Update download failed with HTTP 404 Not Found."},
        {500, {}, "Update download failed with HTTP 500 Internal Server Error."},
        {599, {}, "Update download failed with HTTP 599 <unknown status code>."},
        // The address itself must serve the file: a redirect could lead off the official host.
        {302, {{"Location", "https://evil.test/x.exe"}}, "Update download failed with HTTP 302 Found."},
    };
    for (const auto& c : cases) {
        TempFolder t;
        FakeClient client([&](const http::Request& req) {
            EXPECT_EQ(req.redirects, http::Redirects::refuse);
            FakeReply r = reply(c.status, {"error page"});
            r.headers = c.headers;
            return r;
        });
        Recorder rec;
        auto r = download_official_update(client, {kHost, t.path(), nullptr}, rec.sink(), kUrl, "0.1.76",
                                          std::string(64, '0'));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        EXPECT_TRUE(names_in(t.path()).empty()) << c.status;  // nothing written for an error page
        EXPECT_EQ(rec.statuses(), std::vector<std::string>{"starting"});
    }
    // A transport failure passes the client's text through.
    TempFolder t;
    // A reply with only a failure text stands for a transport error.
    FakeClient client([](const http::Request&) {
        FakeReply r;
        r.failure = "Could not resolve host: vantrel.app";
        return r;
    });
    Recorder rec;
    auto r =
        download_official_update(client, {kHost, t.path(), nullptr}, rec.sink(), kUrl, "0.1.76", std::string(64, '0'));
    EXPECT_EQ(r.error(), "Could not resolve host: vantrel.app");
}

// The real curl client over TLS to a server on the loopback interface that holds a test
// certificate for the official host: the address keeps its name, the request only pins the
// name to 127.0.0.1 and trusts the test certificate. Streaming, blocks, hashing and the
// file moves run as in the program.
TEST(UpdateDownload, OverTheRealClientAndTls) {
    // 300,000 bytes sent in 7,000-byte HTTP chunks, so no length is announced.
    const std::string body = body_of(300'000);
    TempFolder certs;
    const auto identity = http::testing::make_test_identity(certs.path().string(), kHost);
    http::testing::LoopbackServer server(
        [&](const http::testing::ReceivedRequest& req) {
            if (req.target != "/downloads/Vantrel_0.1.76_x64-setup.exe") return http::testing::Reply(404);
            return http::testing::Reply(200).body(body).chunked(7'000);
        },
        identity);
    struct PinnedToLoopback final : http::Client {
        http::Client& inner;
        std::vector<std::string> resolve;
        std::string ca_file;
        Result<http::Response> send(const http::Request& request) override {
            http::Request r = request;
            r.resolve = resolve;
            r.ca_file = ca_file;
            return inner.send(r);
        }
        PinnedToLoopback(http::Client& c, std::vector<std::string> res, std::string ca)
            : inner(c), resolve(std::move(res)), ca_file(std::move(ca)) {}
    };
    const std::string port = std::to_string(server.port());
    auto curl = http::make_curl_client();
    PinnedToLoopback client(*curl, {std::string(kHost) + ":" + port + ":127.0.0.1"}, identity.certificate_file);
    // The explicit port is accepted, as the checks test shows for ":8443".
    const std::string url = "https://vantrel.app:" + port + "/downloads/Vantrel_0.1.76_x64-setup.exe";

    TempFolder t;
    Recorder rec;
    auto r = download_official_update(client, {kHost, t.path(), nullptr}, rec.sink(), url, "0.1.76",
                                      crypto::sha256_hex(body));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->bytes, 300'000u);
    EXPECT_EQ(read_file(r->installer_path), body);
    // 300,000 bytes are four whole 65,536-byte blocks (262,144) plus 37,856, hence five
    // "downloading" events.
    const std::vector<std::string> statuses{"starting",    "downloading", "downloading", "downloading",
                                            "downloading", "downloading", "verifying",   "ready"};
    EXPECT_EQ(rec.statuses(), statuses);
    EXPECT_TRUE(rec.events[1]["total"].is_null());  // chunked: no announced length

    // The same server with a wrong checksum: nothing is left behind.
    TempFolder t2;
    Recorder rec2;
    // An all-zero checksum cannot match this body, so the checksum-mismatch path runs over the
    // real client.
    auto bad =
        download_official_update(client, {kHost, t2.path(), nullptr}, rec2.sink(), url, "0.1.76", std::string(64, '0'));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), kChecksumMismatch);
    EXPECT_TRUE(std::filesystem::is_empty(t2.path()));
}
