// SHA-256 throughput: the incremental Sha256 fed in chunks, against OpenSSL's one-shot
// EVP_Digest over the same buffer. After the usual table a summary prints MB/s (10^6 bytes
// per second) of each streaming run beside the one-shot figure, with their ratio.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/crypto/sha256.h"

namespace {

constexpr std::size_t buffer_size = 16 * 1024 * 1024;

const std::vector<unsigned char>& buffer() {
    static const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> v(buffer_size);
        std::uint32_t x = 2463534242u;
        for (auto& c : v) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            c = static_cast<unsigned char>(x);
        }
        return v;
    }();
    return data;
}

void BM_OpenSslOneShot(benchmark::State& state) {
    const auto& data = buffer();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(md);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_OpenSslOneShot)->Unit(benchmark::kMillisecond);

void BM_Sha256Streaming(benchmark::State& state) {
    const auto& data = buffer();
    const auto chunk = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        vantrel::crypto::Sha256 h;
        for (std::size_t pos = 0; pos < data.size(); pos += chunk)
            h.update(data.data() + pos, std::min(chunk, data.size() - pos));
        benchmark::DoNotOptimize(h.digest());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Sha256Streaming)->Arg(1009)->Arg(4096)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Keeps the bytes-per-second figure of every run for the summary: the median of the
// repetitions when there are several, else the single run.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (it == run.counters.end()) continue;
            const std::string name = run.run_name.str();
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && !medians.count(name))) {
                if (!rates.count(name)) order.push_back(name);
                rates[name] = it->second.value;
                if (median) medians.insert(name);
            }
        }
    }
    std::vector<std::string> order;
    std::map<std::string, double> rates;
    std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
    // Five repetitions unless the command line says otherwise (later flags win).
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_repetitions=5")};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto one_shot = reporter.rates.find("BM_OpenSslOneShot");
    if (one_shot == reporter.rates.end() || one_shot->second <= 0) return 0;
    std::printf("\nSHA-256 over a %zu MiB buffer (median of the repetitions)\n", buffer_size >> 20);
    std::printf("%-30s %10s %14s %7s\n", "streaming run", "MB/s", "one-shot MB/s", "ratio");
    for (const std::string& name : reporter.order) {
        if (name == one_shot->first) continue;
        const double rate = reporter.rates[name];
        std::printf("%-30s %10.1f %14.1f %7.3f\n", name.c_str(), rate / 1e6, one_shot->second / 1e6,
                    rate / one_shot->second);
    }
    return 0;
}
