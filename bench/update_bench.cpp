// Update download: the whole command path (checks, 65,536-byte blocks written to the part
// file and hashed, progress payloads, flush, verification and the rename) against a plain
// GET of the same file whose body is only fed to SHA-256, and against a GET that also
// writes the body to a file. Both run over the real curl client against a loopback server.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "bench/ratio_reporter.h"
#include "platform/crypto/sha256.h"
#include "platform/http/testing/loopback_server.h"
#include "updates/download.h"

namespace fs = std::filesystem;
using namespace vantrel;

namespace {

constexpr std::size_t kBodyBytes = 32u << 20;
constexpr const char* kOfficial = "https://vantrel.app";
constexpr const char* kPath = "/downloads/Vantrel_0.1.76_x64-setup.exe";

const std::string& body() {
    static const std::string b = [] {
        std::string s(kBodyBytes, '\0');
        std::uint32_t x = 2463534242u;
        for (auto& c : s) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            c = static_cast<char>(x);
        }
        return s;
    }();
    return b;
}

http::testing::LoopbackServer& server() {
    static http::testing::LoopbackServer s([](const http::testing::ReceivedRequest&) {
        return http::testing::Reply(200).header("Content-Type", "application/octet-stream").body(body());
    });
    return s;
}

// The loopback server speaks plain HTTP: the checked official address is sent there.
struct ToLoopback final : http::Client {
    std::unique_ptr<http::Client> curl = http::make_curl_client();
    Result<http::Response> send(const http::Request& request) override {
        http::Request r = request;
        r.url = server().url("") + r.url.substr(std::string(kOfficial).size());
        return curl->send(r);
    }
};

fs::path folder() {
    static const fs::path f = [] {
        auto p = fs::temp_directory_path() / ("vantrel-update-bench-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return f;
}

void BM_DownloadOfficialUpdate(benchmark::State& state) {
    ToLoopback client;
    const std::string sha = crypto::sha256_hex(body());
    std::size_t events = 0;
    for (auto _ : state) {
        auto r = updates::download_official_update(
            client, {"vantrel.app", folder(), nullptr}, [&](const Json&) { ++events; }, std::string(kOfficial) + kPath,
            "0.1.76", sha);
        if (!r) state.SkipWithError(r.error().c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodyBytes));
    state.counters["events"] = double(events) / double(state.iterations());
}
BENCHMARK(BM_DownloadOfficialUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainGetAndSha256(benchmark::State& state) {
    auto curl = http::make_curl_client();
    for (auto _ : state) {
        crypto::Sha256 h;
        http::Request req = http::Request::get(server().url(kPath));
        req.max_body_bytes = kBodyBytes;
        req.on_body = [&](std::string_view chunk) -> Status {
            h.update(chunk);
            return {};
        };
        auto r = curl->send(req);
        if (!r || h.hex() != crypto::sha256_hex(body())) state.SkipWithError("plain GET failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodyBytes));
}
BENCHMARK(BM_PlainGetAndSha256)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainGetSha256AndWrite(benchmark::State& state) {
    auto curl = http::make_curl_client();
    const fs::path out = folder() / "plain.bin";
    for (auto _ : state) {
        crypto::Sha256 h;
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        http::Request req = http::Request::get(server().url(kPath));
        req.max_body_bytes = kBodyBytes;
        req.on_body = [&](std::string_view chunk) -> Status {
            if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
                return error("write failed");
            h.update(chunk);
            return {};
        };
        auto r = curl->send(req);
        ::fsync(fd);
        ::close(fd);
        if (!r) state.SkipWithError(r.error().c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodyBytes));
}
BENCHMARK(BM_PlainGetSha256AndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!http::global_init()) return 1;
    (void)body();
    (void)server();
    bench::RatioReporter reporter;
    bench::run_with_ratios(argc, argv, reporter);
    std::printf("\nInstaller of %zu MiB over loopback HTTP\n", kBodyBytes >> 20);
    reporter.print_ratios("Update download against plain GETs",
                          {
                              {"BM_DownloadOfficialUpdate", "BM_PlainGetAndSha256"},
                              {"BM_DownloadOfficialUpdate", "BM_PlainGetSha256AndWrite"},
                          });
    std::error_code ec;
    fs::remove_all(folder(), ec);
    return 0;
}
