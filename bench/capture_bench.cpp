// Page capture of a large page (1.5 MB of HTML) over loopback: the whole command, from the
// request to the finished clip, against fetching the same page alone with the same client
// settings. Beside it, the HTML-to-text pass on its own and the AI request building, each
// against copying the same bytes. Ratios are printed after the table (median real times).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ai/capture.h"
#include "ai/generate.h"
#include "browser/navigation.h"
#include "platform/http/http.h"
#include "platform/http/testing/loopback_server.h"

namespace {

using vantrel::http::testing::LoopbackServer;
using vantrel::http::testing::ReceivedRequest;
using vantrel::http::testing::Reply;
namespace ai = vantrel::ai;
namespace http = vantrel::http;

// A news-like page: articles with headings, paragraphs, links and entities, every fifth one
// with an inline script, a style block or an icon, cut to exactly 1,500,000 bytes.
const std::string& large_page() {
    // Built once by the lambda on first call and kept for the whole process, so the server and
    // every benchmark hand out the same bytes.
    static const std::string page = [] {
        std::string p =
            "<!doctype html><html><head><meta charset=utf-8><title>Daily &amp; Weekly Digest</title>"
            "<style>body{font:16px/1.5 serif}.a{color:#333}</style></head><body>";
        // Each pass appends one whole article, so the loop stops after the first article that
        // takes the page to 1,500,000 bytes or more; the resize below then cuts off the surplus.
        for (int i = 0; p.size() < 1'500'000; ++i) {
            p += "<article class=\"a\" id=\"a" + std::to_string(i) + "\"><h2><a href=\"/story/" + std::to_string(i) +
                 "\">Story number " + std::to_string(i) + " &mdash; what changed</a></h2>\n";
            p +=
                "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore "
                "et dolore magna aliqua &amp; more.&nbsp;Ut enim ad minim veniam, quis nostrud exercitation.</p>\n";
            // Remainders 0, 1 and 2 each add one kind of extra element, and remainders 3 and 4 add
            // none, so three articles in five carry one.
            if (i % 5 == 0) p += "<script>window.__track&&window.__track(" + std::to_string(i) + ");</script>";
            if (i % 5 == 1) p += "<style>#a" + std::to_string(i) + "{margin:0 auto}</style>";
            if (i % 5 == 2) p += "<svg viewBox=\"0 0 10 10\"><path d=\"M0 0L10 10\"/></svg>";
            p +=
                "<p>Caf\xc3\xa9 cr\xc3\xa8me &lt;br&gt; \xe2\x80\x94 na\xc3\xafve r\xc3\xa9sum\xc3\xa9</p></article>\n";
        }
        // The cut is by bytes and can land inside a multi-byte sequence, which the loop below
        // trims.
        p.resize(1'500'000);
        // Never end inside a character.
        while ((static_cast<unsigned char>(p.back()) & 0xC0) == 0x80 || static_cast<unsigned char>(p.back()) >= 0xC0)
            p.pop_back();
        // The loop drops every trailing byte that is a continuation byte (top bits 10) or a lead
        // byte (0xC0 and up), so the page ends on an ASCII byte and can end a few bytes short of
        // 1,500,000; a complete multi-byte character at the very end is dropped too.
        return p;
    }();
    return page;
}

// One server for the process, started on first call and shared by BM_FetchAlone and BM_Capture;
// every request, whatever its path, gets status 200, an HTML content type and the whole page.
LoopbackServer& server() {
    static LoopbackServer s([](const ReceivedRequest&) {
        return Reply(200).header("Content-Type", "text/html; charset=utf-8").body(large_page());
    });
    return s;
}

// Baseline for BM_Capture: a bare GET of the same page, with the user agent, per-read timeout,
// body cap and over-cap rule taken from the ai constants.
void BM_FetchAlone(benchmark::State& state) {
    auto client = http::make_curl_client();
    for (auto _ : state) {
        http::Request req = http::Request::get(server().url("/page"));
        req.user_agent = std::string(ai::kClipperUserAgent);
        req.timeout = http::Timeout::per_read(ai::kCaptureTimeout);
        req.max_body_bytes = ai::kCaptureMaxBytes;
        req.over_cap = http::OverCap::truncate;
        auto res = client->send(req);
        // A failed request marks the run as errored and leaves the loop, so no time is reported
        // for it.
        if (!res) {
            state.SkipWithError(res.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(res->body.data());
    }
    // Counts the full page size per iteration even if the cap cut the body, so the MB/s figures of
    // all page benchmarks share one scale.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(large_page().size()));
}
BENCHMARK(BM_FetchAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Capture(benchmark::State& state) {
    auto client = http::make_curl_client();
    for (auto _ : state) {
        // The whole command, from URL to finished clip, runs inside the timed loop; an error stops
        // the run as in BM_FetchAlone.
        auto clip = ai::capture_page(*client, server().url("/page"), vantrel::browser::tab_address);
        if (!clip) {
            state.SkipWithError(clip.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(clip->size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(large_page().size()));
}
BENCHMARK(BM_Capture)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline for both BM_HtmlToText runs: one heap copy of the page per iteration.
void BM_CopyPage(benchmark::State& state) {
    for (auto _ : state) {
        std::string copy = large_page();
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(large_page().size()));
}
BENCHMARK(BM_CopyPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The text limit stops the walk early; without it every byte of the page is walked.
void BM_HtmlToText(benchmark::State& state) {
    // Argument 1 caps the output at kTextLimit; argument 0 passes the page size as the limit, so
    // only the page itself bounds the pass.
    const std::size_t limit = state.range(0) ? ai::kTextLimit : large_page().size();
    for (auto _ : state) {
        std::string text = ai::html_to_text(large_page(), limit);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(large_page().size()));
}
// ArgName yields the run names BM_HtmlToText/limited:1 and BM_HtmlToText/limited:0, which Ratios
// looks up once /real_time is stripped.
BENCHMARK(BM_HtmlToText)->ArgName("limited")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ten sources of 18,000 characters each, as the page summary sends them.
std::vector<ai::AiSource> summary_sources() {
    // Slice i starts at i * 18,000, so the ten slices cover bytes 0 to 179,999 of the page without
    // overlap; the cut is by bytes, not characters.
    std::vector<ai::AiSource> s;
    for (int i = 0; i < 10; ++i)
        s.push_back({"Source " + std::to_string(i), "https://example.com/" + std::to_string(i),
                     large_page().substr(static_cast<std::size_t>(i) * 18'000, 18'000)});
    return s;
}

void BM_BuildChatRequest(benchmark::State& state) {
    const auto sources = summary_sources();
    for (auto _ : state) {
        std::string body =
            ai::chat_body("llama3.2:3b", ai::effective_temperature(0.7), ai::user_text("What changed?", sources));
        benchmark::DoNotOptimize(body.data());
    }
}
BENCHMARK(BM_BuildChatRequest)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Baseline for BM_BuildChatRequest: concatenates every title, URL and snippet, about 180,000
// bytes, into a fresh string.
void BM_CopySources(benchmark::State& state) {
    const auto sources = summary_sources();
    for (auto _ : state) {
        std::string joined;
        for (const auto& s : sources) joined += s.title + s.url + s.snippet;
        benchmark::DoNotOptimize(joined.data());
    }
}
BENCHMARK(BM_CopySources)->Unit(benchmark::kMicrosecond)->UseRealTime();

class Ratios : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            std::string name = run.run_name.str();
            // UseRealTime appends /real_time to each run name here, so it is removed to match the
            // plain names in the pairs table; BM_HtmlToText/limited:1/real_time becomes
            // BM_HtmlToText/limited:1.
            if (const auto at = name.find("/real_time"); at != std::string::npos) name.erase(at);
            // A median aggregate always overwrites the entry; an iteration run is stored only if
            // no entry exists yet, so with repetitions the median wins and with a single
            // repetition the lone run is used.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && !times_.count(name)))
                times_[name] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nPage of %zu bytes; median real times\n", large_page().size());
        const std::pair<const char*, const char*> pairs[] = {
            {"BM_Capture", "BM_FetchAlone"},
            {"BM_HtmlToText/limited:1", "BM_CopyPage"},
            {"BM_HtmlToText/limited:0", "BM_CopyPage"},
            {"BM_BuildChatRequest", "BM_CopySources"},
        };
        for (auto [measured, baseline] : pairs) {
            auto m = times_.find(measured);
            auto b = times_.find(baseline);
            // A pair with a missing run, such as one excluded by a filter, or with a baseline time
            // of zero or less, is left out with no line.
            if (m == times_.end() || b == times_.end() || b->second <= 0) continue;
            // Each time is in its own benchmark's unit, and both members of every pair share one
            // unit (milliseconds, microseconds for the chat pair); 12.0 ms over 8.0 ms prints
            // 1.50x.
            std::printf("  %-26s / %-14s = %6.2fx\n", measured, baseline, m->second / b->second);
        }
    }

private:
    // Run name without /real_time mapped to its real time in that run's time unit.
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    // HTTP set-up comes before any client is made; if it fails no benchmark runs and the exit code
    // is 1.
    if (auto s = http::global_init(); !s) {
        std::fprintf(stderr, "%s\n", s.error().c_str());
        return 1;
    }
    // Five repetitions with only aggregates reported, so the reporter receives median rows; the
    // user's arguments are placed after these defaults.
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_repetitions=5"),
                            const_cast<char*>("--benchmark_report_aggregates_only=true")};
    args.insert(args.end(), argv + 1, argv + argc);
    // Initialize takes the count by pointer and removes the flags it consumes, so a local count is
    // passed rather than argc.
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    Ratios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
