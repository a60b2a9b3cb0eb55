// Serving an embedded asset. Baseline: brotli-decompressing the same file, measured in the
// same run — what every asset cost when all of them were stored compressed. HTML is still
// decompressed and gets the policy and a fresh nonce, so its ratio is the cost of those on
// top of decompressing; the scripts and style sheets under /assets/ are stored as they are
// and handed out without a copy.
#include <brotli/encode.h>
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

// The entry as the build stores a compressed asset.
struct Compressed {
    std::string path, stored;
    Entry entry() const { return {path, stored, size}; }
    size_t size = 0;
};

Compressed compressed_copy(const Entry& e) {
    const std::string bytes = *decompress(e);
    size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
    std::string out(size, '\0');
    BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                          reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                          reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return {std::string(e.path), std::move(out), bytes.size()};
}

void decompress_baseline(benchmark::State& state, const Compressed* c) {
    const Entry entry = c->entry();
    for (auto _ : state) {
        auto r = decompress(entry);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(entry.size));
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
    static std::vector<Compressed> copies;
    copies.reserve(3);
    for (const char* kind : {"/app.html", ".js", ".css"}) {
        const Entry* e = kind[0] == '/' ? find(embedded(), kind) : largest(kind);
        if (!e) continue;
        const std::string name(e->path);
        copies.push_back(compressed_copy(*e));
        benchmark::RegisterBenchmark(("decompress_baseline " + name).c_str(), decompress_baseline, &copies.back());
        benchmark::RegisterBenchmark(("serve " + name).c_str(), serve_asset, e);
        pairs.emplace_back("serve " + name, "decompress_baseline " + name);
    }
    vantrel::bench::RatioReporter reporter;
    vantrel::bench::run_with_ratios(argc, argv, reporter);
    reporter.print_ratios("Serving an asset against decompressing it", pairs);
    return 0;
}
