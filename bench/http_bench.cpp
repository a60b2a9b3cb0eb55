// Loopback GET throughput of the curl backend: an 8 MiB body from the scripted test server,
// streamed to a counting handler or kept in memory. Figures are MB/s of body bytes; they
// include the test server's own copying, so they bound the client's cost from above.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/http/http.h"
#include "platform/http/testing/loopback_server.h"

namespace {

using vantrel::http::testing::LoopbackServer;
using vantrel::http::testing::ReceivedRequest;
using vantrel::http::testing::Reply;

const std::string& payload() {
    static const std::string body(8 * 1024 * 1024, 'v');
    return body;
}

void BM_LoopbackGet(benchmark::State& state) {
    const bool streamed = state.range(0) != 0;
    LoopbackServer server([](const ReceivedRequest&) { return Reply(200).body(payload()); });
    auto client = vantrel::http::make_curl_client();
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        vantrel::http::Request req = vantrel::http::Request::get(server.url("/blob"));
        req.timeout = state.range(1) ? vantrel::http::Timeout::per_read(std::chrono::seconds(10))
                                     : vantrel::http::Timeout::whole_exchange(std::chrono::seconds(10));
        if (streamed) {
            req.on_body = [&](std::string_view chunk) -> vantrel::Status {
                bytes += chunk.size();
                return {};
            };
        }
        auto res = client->send(req);
        if (!res.ok()) {
            state.SkipWithError(res.error().c_str());
            break;
        }
        if (!streamed) bytes += res->body.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_LoopbackGet)
    ->ArgNames({"streamed", "per_read"})
    ->ArgsProduct({{1, 0}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (auto s = vantrel::http::global_init(); !s) {
        std::fprintf(stderr, "%s\n", s.error().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
