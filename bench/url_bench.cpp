// URL parse throughput, in ns per address, over the Web Platform Tests inputs and
// a set of long real-world addresses. Each set also runs two baselines over the
// same bytes: a copy with a byte scan (the least any parser must do), and a
// trivial split at "://", "/", "?" and "#". The ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/url/url.h"

namespace {

namespace url = vantrel::url;

struct Input {
    std::string text;
    std::optional<url::Url> base;
};

std::vector<Input> wpt_inputs() {
    std::vector<Input> out;
    std::ifstream in(VANTREL_URL_TESTDATA "/urltestdata.json", std::ios::binary);
    auto cases = nlohmann::json::parse(in, nullptr, false);
    if (!cases.is_array()) {
        std::fprintf(stderr, "cannot read %s\n", VANTREL_URL_TESTDATA "/urltestdata.json");
        std::exit(1);
    }
    for (const auto& c : cases) {
        if (!c.is_object()) continue;
        Input i{c["input"].get<std::string>(), std::nullopt};
        if (!c["base"].is_null()) {
            auto b = url::parse(c["base"].get<std::string>());
            if (b) i.base = *b;
        }
        out.push_back(std::move(i));
    }
    return out;
}

std::vector<Input> long_inputs() {
    const char* texts[] = {
        "https://www.google.com/search?q=whatwg+url+standard+percent+encoding&rlz=1C1GCEA_enFR1042FR1042"
        "&oq=whatwg+url+standard&gs_lcrp=EgZjaHJvbWUqBggAEEUYOzIGCAAQRRg7MgYIARBFGDkyBggCEEUYPNIBCDQ1"
        "NjVqMGo3qAIAsAIA&sourceid=chrome&ie=UTF-8",
        "https://www.amazon.fr/Apple-MacBook-Air-portable-puce/dp/B0CX23V2ZK/ref=sr_1_3?__mk_fr_FR="
        "%C3%85M%C3%85%C5%BD%C3%95%C3%91&crid=2M9XQ8J1P0ZQ&dib=eyJ2IjoiMSJ9.kq3mVbZ1fW8pYQ&keywords="
        "macbook+air&qid=1718000000&sprefix=macbook%2Caps%2C98&sr=8-3&th=1",
        "https://fr.wikipedia.org/wiki/Syst%C3%A8me_de_noms_de_domaine#Noms_de_domaine_internationalis%C3%A9s",
        "https://de.wikipedia.org/wiki/Internationalisierter_Domainname?action=history&offset=&limit=500",
        "https://github.com/whatwg/url/blob/main/url.bs?plain=1#L1200-L1290",
        "https://user:p%40ss@dev.internal.example.co.uk:8443/api/v2/projects/1234/builds/"
        "5678/artifacts/output%20file.tar.gz?download=true&token=abcdef0123456789#section-2",
        "https://accounts.example.com/o/oauth2/v2/auth?client_id=1234567890-abcdefghijklmnop"
        ".apps.example.com&redirect_uri=https%3A%2F%2Fapp.example.org%2Fcallback&response_type=code"
        "&scope=openid%20email%20profile&state=af0ifjsldkj&nonce=n-0S6_WzA2Mj&prompt=consent",
        "https://m\xC3\xBCnchen.example/stra\xC3\x9F"
        "e/caf\xC3\xA9?q=\xE6\x9D\xB1\xE4\xBA\xAC#\xC3\xA9t\xC3\xA9",
        "http://[2001:db8:85a3:0:0:8a2e:370:7334]:8080/path/to/../resource/./file.html?x=1",
        "http://0x7f.0.0.1:3000/static/js/main.3f4a9c2e.chunk.js?v=20240611T120000Z",
        "https://cdn.jsdelivr.net/npm/bootstrap@5.3.3/dist/css/bootstrap.min.css?integrity=sha384-"
        "QWTKZyjpPEjISv5WaRU9OFeRpok6YctnYmDr5pNlyT2bRjXh0JMhjY6hW+ALEwIH",
        "file:///home/user/Documents/Projets%202024/rapport%20final%20v3.pdf",
        "https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PLFgquLnL59alCl_2TQvOiD5Vgm1hCaGSI&index=1&t=42s",
        "https://maps.example.com/maps/place/Tour+Eiffel/@48.8583701,2.2944813,17z/data=!3m1!4b1!4m6"
        "!3m5!1s0x47e66e2964e34e2d:0x8ddca9ee380ef7e0!8m2!3d48.8583701!4d2.2944813",
        "https://news.ycombinator.com/item?id=40000000&p=2#40000123",
        "data:text/plain;charset=utf-8,Hello%2C%20World!%20This%20is%20a%20long%20data%20URL%20body",
    };
    std::vector<Input> out;
    for (const char* t : texts) out.push_back({t, std::nullopt});
    return out;
}

const std::vector<Input>& set(int which) {
    static const std::vector<Input> wpt = wpt_inputs();
    static const std::vector<Input> real = long_inputs();
    return which == 0 ? wpt : real;
}

void report(benchmark::State& state, const std::vector<Input>& inputs) {
    std::size_t bytes = 0;
    for (const auto& i : inputs) bytes += i.text.size();
    state.SetItemsProcessed(state.iterations() * inputs.size());
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["ns_per_url"] = benchmark::Counter(
        static_cast<double>(inputs.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}

void BM_Parse(benchmark::State& state) {
    const auto& inputs = set(state.range(0));
    for (auto _ : state) {
        for (const auto& i : inputs) {
            auto r = url::parse(i.text, i.base ? &*i.base : nullptr);
            benchmark::DoNotOptimize(r);
        }
    }
    report(state, inputs);
}

// Baseline 1: copy the bytes into a fresh string and look at each of them once.
void BM_CopyScan(benchmark::State& state) {
    const auto& inputs = set(state.range(0));
    for (auto _ : state) {
        for (const auto& i : inputs) {
            std::string copy = i.text;
            unsigned delimiters = 0;
            for (char c : copy) delimiters += c == '/' || c == '?' || c == '#' || c == ':';
            benchmark::DoNotOptimize(copy);
            benchmark::DoNotOptimize(delimiters);
        }
    }
    report(state, inputs);
}

// Baseline 2: a naive split into scheme, authority, path, query and fragment.
void BM_TrivialSplit(benchmark::State& state) {
    const auto& inputs = set(state.range(0));
    struct Parts {
        std::string scheme, authority, path, query, fragment;
    };
    for (auto _ : state) {
        for (const auto& i : inputs) {
            std::string_view s = i.text;
            Parts p;
            if (auto hash = s.find('#'); hash != s.npos) {
                p.fragment = s.substr(hash + 1);
                s = s.substr(0, hash);
            }
            if (auto q = s.find('?'); q != s.npos) {
                p.query = s.substr(q + 1);
                s = s.substr(0, q);
            }
            if (auto sep = s.find("://"); sep != s.npos) {
                p.scheme = s.substr(0, sep);
                s = s.substr(sep + 3);
                auto slash = s.find('/');
                p.authority = s.substr(0, slash);
                s = slash == s.npos ? std::string_view() : s.substr(slash);
            }
            p.path = s;
            benchmark::DoNotOptimize(p);
        }
    }
    report(state, inputs);
}

BENCHMARK(BM_Parse)->Arg(0)->Arg(1)->ArgName("set");
BENCHMARK(BM_CopyScan)->Arg(0)->Arg(1)->ArgName("set");
BENCHMARK(BM_TrivialSplit)->Arg(0)->Arg(1)->ArgName("set");

// Keeps the per-URL figures so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            auto it = r.counters.find("ns_per_url");
            // The inverted rate is in seconds per address.
            if (it != r.counters.end()) ns_[r.benchmark_name()] = it->second.value * 1e9;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const char* names[] = {"WPT inputs", "long real-world addresses"};
        for (int s = 0; s < 2; ++s) {
            std::string suffix = "/set:" + std::to_string(s);
            double parse = ns_["BM_Parse" + suffix];
            double copy = ns_["BM_CopyScan" + suffix];
            double split = ns_["BM_TrivialSplit" + suffix];
            if (parse <= 0 || copy <= 0 || split <= 0) continue;
            std::printf(
                "%s (%zu addresses): parse %.1f ns/URL, %.1fx copy+scan (%.1f ns), "
                "%.1fx trivial split (%.1f ns)\n",
                names[s], set(s).size(), parse, parse / copy, copy, parse / split, split);
        }
    }

private:
    std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
