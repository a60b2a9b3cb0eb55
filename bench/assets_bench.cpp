// Serving an embedded asset: brotli decompression plus, for HTML, the policy and a fresh
// nonce. Baseline: decompression alone, measured in the same run, so the ratio is the
// cost of lookup and policy injection on top of it.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"

#include "shell/assets.h"

using namespace vantrel::assets;

namespace {

const Entry* largest(std::string_view suffix) {
    const Entry* best = nullptr;
    for (const auto& e : embedded())
        if (e.path.ends_with(suffix) && (!best || e.size > best->size)) best = &e;
    return best;
}

void decompress_baseline(benchmark::State& state, const Entry* entry) {
    for (auto _ : state) {
        auto r = decompress(*entry);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(entry->size));
}

void serve_asset(benchmark::State& state, const Entry* entry) {
    for (auto _ : state) {
        auto r = serve(embedded(), entry->path);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(entry->size));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const char* kind : {"/app.html", ".js", ".css"}) {
        const Entry* e = kind[0] == '/' ? find(embedded(), kind) : largest(kind);
        if (!e) continue;
        const std::string name(e->path);
        benchmark::RegisterBenchmark(("decompress_baseline " + name).c_str(), decompress_baseline, e);
        benchmark::RegisterBenchmark(("serve " + name).c_str(), serve_asset, e);
        pairs.emplace_back("serve " + name, "decompress_baseline " + name);
    }
    vantrel::bench::RatioReporter reporter;
    vantrel::bench::run_with_ratios(argc, argv, reporter);
    reporter.print_ratios("Serving an asset against decompressing it", pairs);
    return 0;
}
