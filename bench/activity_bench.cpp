// Activity store: storing and loading 5,000 events against writing and reading the same
// bytes directly. The baselines write with the same durability (flush to the disk, then
// rename), so the ratios show what the JSON work and the checks cost on top of the I/O;
// a write without the flush is listed as well, to show what durability itself costs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "activity/event_store.h"
#include "bench/ratio_reporter.h"

namespace fs = std::filesystem;
using vantrel::Json;

namespace {

// 5,000 events shaped like the tracker's: a visit with its address, title and times.
const Json& events() {
    // Built once on first use, so generating the events stays outside every timed loop; the fixed
    // seed 7 gives the same events, and so the same bytes, on every run.
    static const Json list = [] {
        Json a = Json::array();
        std::mt19937 rng(7);
        for (int i = 0; i < 5000; ++i) {
            // Three draws per event in this order: id, address, duration. Event i is a focus event
            // when i is divisible by 3, so 1,667 of the 5,000 are focus events and 3,333 are
            // visits; starts are 61 seconds apart and tabs cycle through 12 ids.
            a.push_back({{"id", "evt-" + std::to_string(rng())},
                         {"type", i % 3 ? "visit" : "focus"},
                         {"url", "https://example.org/articles/" + std::to_string(rng() % 100000) + "?ref=feed"},
                         {"title", "An article about topic number " + std::to_string(i)},
                         {"started_at", 1'760'000'000'000LL + i * 61'000LL},
                         {"duration_ms", static_cast<int>(rng() % 600'000)},
                         {"tab_id", "tab-" + std::to_string(i % 12)}});
        }
        return a;
    }();
    return list;
}

const std::string& text() {
    // Compact JSON dumped once. Its size is the byte count every benchmark reports, so all
    // throughputs cover the same number of bytes.
    static const std::string t = events().dump();
    return t;
}

fs::path folder() {
    static const fs::path f = [] {
        // The process ID in the name keeps two runs at once from sharing files.
        auto p = fs::temp_directory_path() / ("vantrel-activity-bench-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return f;
}

void write_bytes(const fs::path& path, const std::string& bytes, bool flush) {
    // Written under a .part name and renamed into place, so the final name only ever holds a whole
    // file; the fsync before the rename is the durability the flushed baseline pays for.
    const fs::path part = path.string() + ".part";
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A short write aborts the run instead of timing a partial file.
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    if (flush) ::fsync(fd);
    ::close(fd);
    fs::rename(part, path);
}

void BM_StoreEvents(benchmark::State& state) {
    for (auto _ : state) {
        // A failed store marks the benchmark as skipped with the store's error text.
        auto r = vantrel::activity::store_events(folder(), events());
        if (!r) state.SkipWithError(r.error().c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}
BENCHMARK(BM_StoreEvents)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteSameBytesFlushed(benchmark::State& state) {
    for (auto _ : state) write_bytes(folder() / "plain.json", text(), true);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}
BENCHMARK(BM_WriteSameBytesFlushed)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteSameBytesUnflushed(benchmark::State& state) {
    for (auto _ : state) write_bytes(folder() / "plain.json", text(), false);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}
BENCHMARK(BM_WriteSameBytesUnflushed)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadEvents(benchmark::State& state) {
    (void)vantrel::activity::store_events(folder(), events());
    for (auto _ : state) {
        auto r = vantrel::activity::load_events(folder());
        if (!r || r->size() != 5000) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}
BENCHMARK(BM_LoadEvents)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadSameBytes(benchmark::State& state) {
    // Written once without the flush, since only reading is timed.
    write_bytes(folder() / "plain.json", text(), false);
    for (auto _ : state) {
        // Reads the whole file into a string on each iteration, the plain counterpart of a load.
        std::ifstream in(folder() / "plain.json", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        std::string bytes = s.str();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}
BENCHMARK(BM_ReadSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    vantrel::bench::RatioReporter reporter;
    vantrel::bench::run_with_ratios(argc, argv, reporter);
    std::printf("\n5,000 events, %zu bytes of compact JSON\n", text().size());
    // Each pair names a measured benchmark and then its baseline, by the names registered above.
    reporter.print_ratios("Activity store against plain file I/O", {
                                                                       {"BM_StoreEvents", "BM_WriteSameBytesFlushed"},
                                                                       {"BM_StoreEvents", "BM_WriteSameBytesUnflushed"},
                                                                       {"BM_LoadEvents", "BM_ReadSameBytes"},
                                                                   });
    std::error_code ec;
    // Removed with an error code, so a failed cleanup cannot throw and the run still ends with
    // status 0.
    fs::remove_all(folder(), ec);
    return 0;
}
