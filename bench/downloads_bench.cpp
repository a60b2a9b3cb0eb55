// Download guard figures, each against a baseline measured in the same run:
//   - a managed download (events serialised and counted, as the shell would pass them on) and a quarantine download
//     (SHA-256 while writing, flushed to disk) of a 32 MiB file from a loopback server,
//     against the curl program fetching the same file with "curl -s -o";
//   - inspecting a file's head against opening the file and reading those bytes;
//   - scanning one file with clamdscan through a private clamd against clamscan, both
//     with a generated one-signature database (the real database only widens the gap,
//     since clamscan loads it again for every file).
// Ratios are times (measured / baseline): below 1.25 means at least 0.8 of curl's throughput.
// For the downloads a second table compares CPU time: the download's own thread against the
// curl program's user and system time (the loopback server's work counts in neither).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>

#include "bench/ratio_reporter.h"
#include "downloads/inspection.h"
#include "downloads/quarantine.h"
#include "downloads/scanner.h"
#include "downloads/tests/clamav_fixture.h"
#include "downloads/tests/temp_folder.h"
#include "platform/http/testing/loopback_server.h"
#include "platform/process/process.h"

namespace {

using namespace vantrel;
using namespace vantrel::downloads;
namespace fs = std::filesystem;
using http::testing::LoopbackServer;
using http::testing::ReceivedRequest;
using http::testing::Reply;

// 32 << 20 is 33,554,432 bytes, 32 MiB.
constexpr std::size_t kFileBytes = 32u << 20;

// Filled once by a xorshift generator from a fixed seed, so every run serves the same 32 MiB of
// varied bytes.
const std::string& payload() {
    static const std::string body = [] {
        std::string s(kFileBytes, '\0');
        std::uint32_t x = 88172645u;
        for (auto& c : s) x ^= x << 13, x ^= x >> 17, x ^= x << 5, c = static_cast<char>(x);
        return s;
    }();
    return body;
}

// One fixture per process, built on first call and shared by the three download benchmarks;
// members are built in declaration order, so the temp folder exists before the server and the
// client, and every request gets the payload.
struct Fixture {
    TempFolder tmp;
    LoopbackServer server{[](const ReceivedRequest&) { return Reply(200).body(payload()); }};
    std::unique_ptr<http::Client> client = http::make_curl_client();
};
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Returns a default outcome without reading the file, so the quarantine run times the download and
// hashing with no scan.
struct NoScan : Scanner {
    ScanOutcome scan(const fs::path&) override { return {}; }
};

// Quarantine names never repeat.
struct CountingClock final : Clock {
    // mutable lets the const now_ms advance the counter, and the atomic increment gives each call
    // a distinct value, starting from the fixed base.
    mutable std::atomic<std::int64_t> next{1'700'000'000'000};
    std::int64_t now_ms() const override { return next++; }
};

// The clock is static, so its counter keeps rising across calls and benchmarks; the settings hold
// pointers to the fixture's client and to that clock, both of which outlive every benchmark.
DownloadSettings settings() {
    static CountingClock clock;
    DownloadSettings s;
    s.client = fixture().client.get();
    s.folder = fixture().tmp.path() / "quarantine";
    s.clock = &clock;
    return s;
}

// CPU time of the calling thread in milliseconds: 1 s and 250,000,000 ns give 1,250 ms.
double thread_cpu_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// User plus system time, in milliseconds, of children that have ended and been waited for; the
// difference across one run is the time of the curl process it reaped.
double children_cpu_ms() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    auto ms = [](const timeval& v) { return v.tv_sec * 1e3 + v.tv_usec / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// Counts every event and serialises it, as the shell does before handing it to the page.
struct CountEvents : EventSink {
    std::size_t count = 0;
    std::size_t bytes = 0;
    // Each event is serialised inside the timed download, so the dump cost is part of the managed
    // figure; count and bytes accumulate over all iterations.
    void send(std::string_view, const Json& payload) override {
        ++count;
        bytes += payload.dump().size();
    }
};

// The assessment comes from a fixed https address, and only its url is replaced, so each download
// goes to the loopback server.
DownloadAssessment assessment() {
    DownloadAssessment a = assess("https://downloads.example/blob.bin");
    a.url = fixture().server.url("/blob.bin");
    return a;
}

// CPU time is read only around the download call, so the removal below falls in neither the timed
// figure nor the CPU figure.
void BM_ManagedDownload(benchmark::State& state) {
    const auto s = settings();
    CountEvents events;
    DownloadManager manager;
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = thread_cpu_ms();
        auto r = run_managed_download("bench", assessment(), s, events, manager);
        cpu += thread_cpu_ms() - c0;
        if (!r) {
            state.SkipWithError(r.error().c_str());
            break;
        }
        // Removing each file with timing paused keeps disk cleanup out of the time and stops the
        // folder filling up over many iterations.
        state.PauseTiming();
        fs::remove(r->path);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
    // kAvgIterations divides the sum by the iteration count, so cpu_ms and events are per
    // download: 600 ms over 20 downloads reports 30.
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["events"] = benchmark::Counter(double(events.count), benchmark::Counter::kAvgIterations);
}

// Same pattern as BM_ManagedDownload but through quarantine_assessed with NoScan and no event
// sink; the file is removed at its quarantine path.
void BM_QuarantineDownload(benchmark::State& state) {
    const auto s = settings();
    NoScan scanner;
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = thread_cpu_ms();
        auto r = quarantine_assessed(assessment(), s, scanner);
        cpu += thread_cpu_ms() - c0;
        if (!r) {
            state.SkipWithError(r.error().c_str());
            break;
        }
        state.PauseTiming();
        fs::remove(r->quarantine_path);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

// Baseline: the curl program with -s and -f against the same URL, writing to one fixed file that
// is removed after each run.
void BM_CurlProgram(benchmark::State& state) {
    const fs::path out = fixture().tmp.path() / "curl-out.bin";
    const process::Command curl{"curl", {"-s", "-f", "-o", out.string(), fixture().server.url("/blob.bin")}, {}};
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = children_cpu_ms();
        // The child CPU delta is taken right after the run returns; a failed launch or an
        // unsuccessful result ends the benchmark.
        auto r = process::posix_processes().run(curl, {std::chrono::seconds(60), 4096});
        cpu += children_cpu_ms() - c0;
        if (!r || !r->succeeded()) {
            state.SkipWithError("curl failed");
            break;
        }
        state.PauseTiming();
        fs::remove(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

// The sample files come from the test data directory given at build time.
const fs::path kSignatures = fs::path(VANTREL_TESTDATA_DIR) / "signatures";
const char* const kInspected[] = {"mini.exe",  "pdf.pdf",  "zip.zip",  "png.png",  "jpg.jpg",  "gzip.gz",
                                  "gif89.gif", "rar5.rar", "7-Zip.7z", "mini.elf", "pe64.exe", "cabinet.cab"};

// Each iteration inspects all twelve files and items count files, so items per second is per file;
// without UseRealTime the time is the main thread's CPU time.
void BM_Inspect(benchmark::State& state) {
    for (auto _ : state) {
        for (const char* f : kInspected) benchmark::DoNotOptimize(inspect(kSignatures / f));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(std::size(kInspected)));
}

// Baseline: opens each of the same twelve files, reads up to kInspectionHeadBytes into one reused
// buffer and closes it, with no parsing.
void BM_ReadHead(benchmark::State& state) {
    std::array<char, kInspectionHeadBytes> buf;
    for (auto _ : state) {
        for (const char* f : kInspected) {
            const int fd = ::open((kSignatures / f).c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(::read(fd, buf.data(), buf.size()));
            ::close(fd);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(std::size(kInspected)));
}

// Built once and shared: a copy of the sample PNG under a quarantine-style name, a generated
// database, and a private clamd only when both clamd and clamdscan are installed.
struct ScanFixture {
    TempFolder tmp;
    fs::path file, db;
    std::unique_ptr<PrivateClamd> clamd;
    ScanFixture() {
        file = tmp.path() / "1700000000000-picture.png";
        fs::copy_file(kSignatures / "png.png", file);
        const fs::path infected = tmp.write("other.bin", "vantrel bench signature\n");
        // The database is generated from other.bin, not from the PNG, so a scan of the PNG is
        // expected to report clean.
        db = write_signature_database(tmp.path(), infected);
        if (have_program(kClamd) && have_program(kClamdscan))
            clamd = std::make_unique<PrivateClamd>(tmp.path(), db.parent_path());
    }
};
ScanFixture& scan_fixture() {
    static ScanFixture f;
    return f;
}

// Shared body of both scan benchmarks: the run is skipped unless the scanner's command uses the
// expected program, so each side of the pair times the program its name says.
void run_scans(benchmark::State& state, ClamAvSettings settings, const char* expected_program) {
    ClamAvScanner scanner(settings, process::posix_processes());
    auto command = scanner.command_for(scan_fixture().file);
    if (!command || command->program != expected_program) {
        state.SkipWithError("scanner not available");
        return;
    }
    for (auto _ : state) {
        const ScanReport r = scan_file(scan_fixture().file, scanner);
        // Any status other than clean stops the benchmark, with the scanner output as the message.
        if (r.status != "clean") {
            state.SkipWithError(r.output.c_str());
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_ScanClamdscan(benchmark::State& state) {
    // Skipped when the daemon was not started or is not ready, and the pair then prints n/a.
    if (!scan_fixture().clamd || !scan_fixture().clamd->ready()) {
        state.SkipWithError("clamd not available");
        return;
    }
    ClamAvSettings s;
    s.clamd_config = scan_fixture().clamd->config();
    run_scans(state, s, kClamdscan);
}

void BM_ScanClamscan(benchmark::State& state) {
    ClamAvSettings s;
    // clamdscan points to a path in the temp folder that nothing here creates, and run_scans then
    // checks that the command chosen is clamscan.
    s.clamdscan = scan_fixture().tmp.path() / "none";
    s.database = scan_fixture().db;
    run_scans(state, s, kClamscan);
}

BENCHMARK(BM_ManagedDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuarantineDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlProgram)->Unit(benchmark::kMillisecond)->UseRealTime();
// Registered without UseRealTime, so these run names carry no /real_time suffix, matching the
// plain names in the ratio pairs.
BENCHMARK(BM_Inspect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadHead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanClamdscan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanClamscan)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// HTTP set-up comes first; if it fails nothing runs and the exit code is 1.
int main(int argc, char** argv) {
    if (auto s = http::global_init(); !s) {
        std::fprintf(stderr, "%s\n", s.error().c_str());
        return 1;
    }
    vantrel::bench::RatioReporter reporter;
    vantrel::bench::run_with_ratios(argc, argv, reporter);
    reporter.print_ratios("Download guard against its baselines",
                          {
                              {"BM_ManagedDownload/real_time", "BM_CurlProgram/real_time"},
                              {"BM_QuarantineDownload/real_time", "BM_CurlProgram/real_time"},
                              {"BM_Inspect", "BM_ReadHead"},
                              {"BM_ScanClamdscan/real_time", "BM_ScanClamscan/real_time"},
                          });
    // Compares cpu_ms counters: the download thread's CPU time against the curl child's user and
    // system time.
    reporter.print_counter_ratios("CPU milliseconds per 32 MiB download against the curl program", "cpu_ms",
                                  {
                                      {"BM_ManagedDownload/real_time", "BM_CurlProgram/real_time"},
                                      {"BM_QuarantineDownload/real_time", "BM_CurlProgram/real_time"},
                                  });
    return 0;
}
