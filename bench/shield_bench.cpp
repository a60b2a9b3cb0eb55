// Shield benchmarks, printed together in one run:
//   - the per-request decision (address text in, verdict out, host extraction included) with
//     the built-in domains and a 150,000-host list, against a plain std::unordered_set<std::string>
//     lookup of the same hosts; the whole filter with its shared-state locks as well;
//   - loading a host list (the real unified hosts file and a generated 150,000-host file):
//     parse and build the set, and the status query's full reload from the stored file.
// The goals: under 200 ns per request; under 50 ms and 8 MB for 150,000 hosts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "shield/state.h"
#include "shield/filter.h"
#include "shield/host_list.h"

using namespace vantrel;
using namespace vantrel::shield;
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", p.c_str());
        std::exit(1);
    }
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

const std::string& real_text() {
    static const std::string text =
        read_file(fs::path(VANTREL_TESTDATA_DIR) / "hosts" / "unified-hosts-2020-07-14.txt");
    return text;
}

// The real file followed by generated hosts of similar shape, up to the 150,000 cap.
const std::string& full_text() {
    static const std::string text = [] {
        std::string t = real_text();
        // Names of the real file's usual length (about 20 bytes), such as "ads4821.track9123.com".
        std::mt19937 rng(42);
        const char* words[] = {"ads", "track", "cdn", "pixel", "metric", "beacon", "stats", "static", "img", "tag"};
        const char* tlds[] = {"com", "net", "org", "io", "info", "biz", "de", "ru"};
        std::uniform_int_distribution<int> w(0, 9), tld(0, 7), num(0, 9'999);
        for (int i = 0; i < 95'000; ++i)
            t += "0.0.0.0 " + std::string(words[w(rng)]) + std::to_string(num(rng)) + "." + words[w(rng)] +
                 std::to_string(i) + "." + tlds[tld(rng)] + "\n";
        return t;
    }();
    return text;
}

const HostSet& full_set() {
    static const HostSet set = parse_hosts(full_text());
    return set;
}

// Request addresses: a third listed hosts, a third unlisted third-party hosts, some built-in
// tracker subdomains and first-party requests, all with paths and queries.
const std::vector<std::string>& request_urls() {
    static const std::vector<std::string> urls = [] {
        std::vector<std::string> out;
        std::mt19937 rng(1);
        const auto hosts = full_set().sorted();
        std::uniform_int_distribution<std::size_t> pick(0, hosts.size() - 1);
        std::uniform_int_distribution<int> kind(0, 9), n(0, 99'999);
        for (int i = 0; i < 8192; ++i) {
            const int k = kind(rng);
            std::string host;
            if (k < 3) host = std::string(hosts[pick(rng)]);
            else if (k < 6)
                host = "cdn" + std::to_string(n(rng)) + ".assets-" + std::to_string(n(rng)) + ".example.com";
            else if (k < 7) host = "stats.g.doubleclick.net";
            else host = "img.news.example";
            out.push_back("https://" + host + "/static/js/app." + std::to_string(n(rng)) + ".js?v=3&utm_source=feed");
        }
        return out;
    }();
    return urls;
}

void BM_Decision(benchmark::State& state) {
    const HostSet& set = full_set();
    const auto& urls = request_urls();
    std::size_t i = 0, blocked = 0;
    for (auto _ : state) {
        std::string scratch;
        const std::string_view host = request_host(urls[i++ & 8191], scratch);
        blocked += should_block(Mode::Standard, "news.example", host, &set);
    }
    benchmark::DoNotOptimize(blocked);
    state.counters["hosts"] = double(set.size());
}

// Baseline: the same hosts, already extracted as std::string keys, looked up in a plain set.
void BM_BaselineUnorderedSet(benchmark::State& state) {
    static const std::unordered_set<std::string> set = [] {
        std::unordered_set<std::string> s;
        for (auto h : full_set().sorted()) s.emplace(h);
        return s;
    }();
    static const std::vector<std::string> hosts = [] {
        std::vector<std::string> out;
        for (const auto& u : request_urls()) {
            std::string scratch;
            out.emplace_back(request_host(u, scratch));
        }
        return out;
    }();
    std::size_t i = 0, found = 0;
    for (auto _ : state) found += set.count(hosts[i++ & 8191]);
    benchmark::DoNotOptimize(found);
}

// The whole filter of one tab: mode lookup, host extraction, list probe, counting, recent hosts.
void BM_FilterWithSharedState(benchmark::State& state) {
    ShieldState shield;
    (void)shield.host_set.with([](ShieldHostSet& s) { s = std::make_shared<const HostSet>(parse_hosts(full_text())); });
    (void)shield.modes.with([](ShieldModes& m) {
        for (int t = 0; t < 40; ++t) m.set("tab-" + std::to_string(t), "standard");
    });
    const RequestFilter filter(shield, "tab-17", "news.example");
    const auto& urls = request_urls();
    std::size_t i = 0, blocked = 0;
    for (auto _ : state) blocked += filter.check(urls[i++ & 8191]);
    benchmark::DoNotOptimize(blocked);
}

// Heap bytes in use: what a structure built between two readings holds.
std::size_t heap_bytes() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

void BM_LoadRealFile(benchmark::State& state) {
    const std::string& text = real_text();
    std::size_t hosts = 0, bytes = 0;
    for (auto _ : state) {
        HostSet set = parse_hosts(text);
        hosts = set.size();
        bytes = set.memory_bytes();
    }
    state.counters["hosts"] = double(hosts);
    state.counters["set_bytes_per_host"] = double(bytes) / double(hosts);
}

void BM_Load150k(benchmark::State& state) {
    const std::string& text = full_text();
    std::size_t hosts = 0, bytes = 0, resident = 0;
    for (auto _ : state) {
        const std::size_t before = heap_bytes();
        HostSet set = parse_hosts(text);
        resident = heap_bytes() - before;
        hosts = set.size();
        bytes = set.memory_bytes();
        benchmark::DoNotOptimize(set);
    }
    state.counters["hosts"] = double(hosts);
    state.counters["set_bytes_per_host"] = double(bytes) / double(hosts);
    state.counters["heap_bytes_per_host"] = double(resident) / double(hosts);
    state.counters["set_MB"] = double(bytes) / 1e6;
}

// Baseline: the same hosts into a std::unordered_set<std::string>.
void BM_Load150kBaselineUnorderedSet(benchmark::State& state) {
    const auto sorted = full_set().sorted();
    std::size_t hosts = 0, resident = 0;
    for (auto _ : state) {
        const std::size_t before = heap_bytes();
        std::unordered_set<std::string> set;
        for (auto h : sorted) set.emplace(h);
        resident = heap_bytes() - before;
        hosts = set.size();
    }
    state.counters["hosts"] = double(hosts);
    state.counters["heap_bytes_per_host"] = double(resident) / double(hosts);
}

// What every status query does: read the stored 150,000-host file, parse it, swap the set.
void BM_StatusReload150k(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("shield-bench-" + std::to_string(::getpid()));
    const fs::path file = dir / "browser-shield-hosts.txt";
    if (auto st = write_file_atomically(file, stored_text(full_set())); !st) {
        state.SkipWithError(st.error().c_str());
        return;
    }
    ShieldState shield;
    std::size_t domains = 0;
    for (auto _ : state) domains = reload_list(shield, file)->domains;
    state.counters["hosts"] = double(domains);
    fs::remove_all(dir);
}

BENCHMARK(BM_Decision)->Repetitions(5);
BENCHMARK(BM_BaselineUnorderedSet)->Repetitions(5);
BENCHMARK(BM_FilterWithSharedState)->Repetitions(5);
BENCHMARK(BM_LoadRealFile)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_Load150k)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_Load150kBaselineUnorderedSet)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_StatusReload150k)->Unit(benchmark::kMillisecond)->Repetitions(3);

// Keeps the median CPU time of every benchmark for the ratios printed at the end (CPU time,
// not wall time: on a shared machine the wall clock also counts other processes' turns).
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> median_ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                median_ns[r.run_name.function_name] =
                    r.GetAdjustedCPUTime() * (r.time_unit == benchmark::kMillisecond ? 1e6 : 1.0);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& m = reporter.median_ns;
    auto ratio = [&](const char* a, const char* b) {
        if (m.count(a) && m.count(b) && m[b] > 0)
            std::printf("  %-28s %10.1f ns   %-32s %10.1f ns   ratio %.2f\n", a, m[a], b, m[b], m[a] / m[b]);
    };
    std::printf("\nMedian CPU times and ratios\n");
    ratio("BM_Decision", "BM_BaselineUnorderedSet");
    ratio("BM_FilterWithSharedState", "BM_BaselineUnorderedSet");
    ratio("BM_Load150k", "BM_Load150kBaselineUnorderedSet");
    if (m.count("BM_Decision"))
        std::printf("  decision goal 200 ns: %s (%.1f ns)\n", m["BM_Decision"] < 200 ? "met" : "missed",
                    m["BM_Decision"]);
    if (m.count("BM_FilterWithSharedState"))
        std::printf("  whole filter with locks: %.1f ns\n", m["BM_FilterWithSharedState"]);
    if (m.count("BM_Load150k"))
        std::printf("  150,000-host load goal 50 ms: %s (%.1f ms)\n", m["BM_Load150k"] < 50e6 ? "met" : "missed",
                    m["BM_Load150k"] / 1e6);
    benchmark::Shutdown();
    return 0;
}
