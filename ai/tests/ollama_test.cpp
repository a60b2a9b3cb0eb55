#include "ai/ollama.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/http/testing/fake_client.h"
#include "platform/http/testing/loopback_server.h"

namespace vantrel::ai {
namespace {

namespace fs = std::filesystem;
using http::testing::FakeClient;
using http::testing::FakeReply;
using http::testing::LoopbackServer;
using http::testing::ReceivedRequest;
using http::testing::Reply;

TEST(RunnerModels, NamesFromTags) {
    struct Case {
        std::string body;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {R"({"models":[{"name":"llama3.2:1b"},{"name":"qwen2:7b","size":1}]})", {"llama3.2:1b", "qwen2:7b"}},
        {R"({"models":[]})", {}},
        {R"({})", {}},
        {R"({"models":{"name":"x"}})", {}},
        {R"({"models":[{"model":"no-name"},{"name":5},"str",{"name":"kept"}]})", {"kept"}},
        {R"([1])", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(model_names(Json::parse(c.body)), c.names) << c.body;
}

TEST(RunnerCandidates, OnlyAbsolutePathEntriesCount) {
    const std::set<fs::path> executables = {"/opt/o/ollama", "/usr/bin/ollama", "ollama", "./ollama", "bin/ollama"};
    auto is_exec = [&](const fs::path& p) { return executables.count(p) > 0; };
    auto present = [](std::string v) { return process::EnvLookup{process::EnvLookup::State::present, std::move(v)}; };
    struct Case {
        process::EnvLookup path;
        std::vector<fs::path> expected;
    };
    const Case cases[] = {
        {present("/usr/bin:/opt/o"), {"/usr/bin/ollama", "/usr/local/bin/ollama"}},
        {present("/opt/o:/usr/bin"), {"/opt/o/ollama", "/usr/local/bin/ollama"}},
        {present(":.:bin:/nothing:/usr/bin"), {"/usr/bin/ollama", "/usr/local/bin/ollama"}},
        {present("::"), {"/usr/local/bin/ollama"}},
        {present(".:bin"), {"/usr/local/bin/ollama"}},
        {present(""), {"/usr/local/bin/ollama"}},
        {process::EnvLookup{}, {"/usr/local/bin/ollama"}},
        {process::EnvLookup{process::EnvLookup::State::invalid, "/usr/bin"}, {"/usr/local/bin/ollama"}},
    };
    for (const auto& c : cases) EXPECT_EQ(runner_candidates(c.path, is_exec), c.expected) << c.path.value;
}

TEST(RunnerModels, ListOverHttp) {
    int status = 200;
    std::string body = R"({"models":[{"name":"b:1"},{"name":"a:2"}]})";
    LoopbackServer server([&](const ReceivedRequest&) { return Reply(status).body(body); });
    auto client = http::make_curl_client();
    RunnerSettings runner{server.url(""), {}};
    auto run = [&] {
        auto r = ollama_models(*client, runner);
        return r ? r->dump() : "error: " + r.error();
    };
    EXPECT_EQ(run(), R"({"models":["b:1","a:2"]})");
    body = R"({"models":[]})";
    EXPECT_EQ(run(), R"({"models":[]})");
    body = R"({"models":[{"digest":"x"}]})";
    EXPECT_EQ(run(), R"({"models":[]})");
    body = "<html>";
    EXPECT_EQ(run(), "error: The response body could not be decoded as JSON (stopped at byte 1).");
    status = 500;
    EXPECT_EQ(run(), "error: Ollama returned HTTP 500 Internal Server Error.");
    status = 404;
    EXPECT_EQ(run(), "error: Ollama returned HTTP 404 Not Found.");
    for (const auto& r : server.requests()) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.target, "/api/tags");
    }
}

// A loopback port that nothing listens on: bound, then released.
std::uint16_t unused_port() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

TEST(RunnerModels, NothingListening) {
    auto client = http::make_curl_client();
    RunnerSettings runner{"http://127.0.0.1:" + std::to_string(unused_port()), {}};
    EXPECT_EQ(ollama_models(*client, runner).error(), "Ollama is not running on " + runner.origin + ".");
}

// Processes that record what would be started; only start_detached is used.
class RecordingProcesses final : public process::Processes {
public:
    std::function<Result<int>(const process::Command&)> on_start;
    std::vector<process::Command> started;
    Result<int> start_detached(const process::Command& c) override {
        started.push_back(c);
        return on_start(c);
    }
    Result<process::RunOutput> run(const process::Command&, const process::RunLimits&) override {
        return error("unused.");
    }
    bool is_running(int) override { return false; }
    int current_pid() override { return 1; }
    Result<fs::path> executable_path() override { return error("unused."); }
    process::EnvLookup environment(std::string_view) override { return {}; }
    fs::path temp_dir() override { return "/tmp"; }
    Result<process::MemoryUsage> memory_usage(int) override { return error("unused."); }
};

TEST(EnsureStarted, DecisionsOverAFakeRunner) {
    struct Case {
        std::string name;
        std::vector<int> probe_statuses;  // one per probe; 0 = connection refused
        std::vector<bool> start_ok;       // per candidate
        std::string expected;
        std::size_t starts;
        int pauses;
    };
    const Case cases[] = {
        {"already up", {200}, {true, true}, R"({"running":true,"started":false})", 0, 0},
        {"an error status is not up", {503, 0, 0, 204}, {true}, R"({"running":true,"started":true})", 1, 3},
        {"first candidate fails, second starts", {0, 200}, {false, true}, R"({"running":true,"started":true})", 2, 1},
        {"no candidate starts", {0}, {false, false}, "error: second: No such file or directory", 2, 0},
        {"never ready",
         std::vector<int>(17, 0),
         {true, true},
         "error: Ollama started but did not become ready in time.",
         1,
         16},
    };
    for (const auto& c : cases) {
        std::size_t probe = 0;
        FakeClient client([&](const http::Request& r) {
            const int s = probe < c.probe_statuses.size() ? c.probe_statuses[probe] : 0;
            ++probe;
            if (s == 0) return FakeReply{.failure = "Failed to connect."};
            return FakeReply{.status = s, .chunks = {"{}"}};
        });
        RecordingProcesses processes;
        std::size_t index = 0;
        const std::vector<fs::path> candidates = {"/first/ollama", "/second/ollama"};
        processes.on_start = [&](const process::Command&) -> Result<int> {
            const bool ok = c.start_ok.at(index);
            ++index;
            if (ok) return 4242;
            return error(index == 1 ? "first: No such file or directory" : "second: No such file or directory");
        };
        int pauses = 0;
        RunnerSettings runner{"http://127.0.0.1:11434", [&](std::chrono::milliseconds ms) {
                                  EXPECT_EQ(ms, std::chrono::milliseconds(250));
                                  ++pauses;
                              }};
        auto r = ensure_runner_started(client, processes, candidates, runner);
        EXPECT_EQ(r ? r->dump() : "error: " + r.error(), c.expected) << c.name;
        EXPECT_EQ(processes.started.size(), c.starts) << c.name;
        EXPECT_EQ(pauses, c.pauses) << c.name;
        for (const auto& cmd : processes.started) EXPECT_EQ(cmd.args, std::vector<std::string>{"serve"}) << c.name;
        for (const auto& req : client.requests()) {
            EXPECT_EQ(req.url, "http://127.0.0.1:11434/api/tags");
            EXPECT_EQ(req.timeout.bound, std::chrono::milliseconds(900));
        }
    }
}

// The real thing: a fake "ollama" on a test PATH starts a loopback runner.
TEST(EnsureStarted, StartsTheProgramFoundOnThePath) {
    const fs::path dir = fs::temp_directory_path() / ("vantrel-runner-" + std::to_string(::getpid()));
    fs::create_directories(dir / "bin");
    const fs::path pidfile = dir / "runner.pid";
    {
        std::ofstream script(dir / "bin" / "ollama");
        script << "#!/bin/sh\nexec node \"" << VANTREL_AI_FIXTURES << "/fake-runner.mjs\" \"$@\"\n";
    }
    fs::permissions(dir / "bin" / "ollama", fs::perms::owner_all);
    const std::uint16_t port = unused_port();
    ::setenv("FAKE_RUNNER_PORT", std::to_string(port).c_str(), 1);
    ::setenv("FAKE_RUNNER_PIDFILE", pidfile.c_str(), 1);
    ::setenv("FAKE_RUNNER_DELAY_MS", "600", 1);

    auto client = http::make_curl_client();
    RunnerSettings runner{"http://127.0.0.1:" + std::to_string(port), {}};
    const process::EnvLookup path{process::EnvLookup::State::present, ".:relative:" + (dir / "bin").string()};
    const auto candidates = runner_candidates(path);
    ASSERT_EQ(candidates.front(), dir / "bin" / "ollama");

    auto first = ensure_runner_started(*client, process::posix_processes(), candidates, runner);
    auto second = ensure_runner_started(*client, process::posix_processes(), candidates, runner);
    auto models = ollama_models(*client, runner);

    std::ifstream pid_in(pidfile);
    int pid = 0;
    pid_in >> pid;
    if (pid > 0) ::kill(pid, SIGTERM);
    fs::remove_all(dir);

    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->dump(), R"({"running":true,"started":true})");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->dump(), R"({"running":true,"started":false})");
    ASSERT_TRUE(models) << models.error();
    EXPECT_EQ(models->dump(), R"({"models":["fake:1b"]})");
}

TEST(EnsureStarted, WithoutARunnerTheSystemTextOfTheLastStartIsReported) {
    auto client = http::make_curl_client();
    RunnerSettings runner{"http://127.0.0.1:" + std::to_string(unused_port()), {}};
    const std::vector<fs::path> candidates = {"/nonexistent-vantrel/ollama", "/nonexistent-vantrel/bin/ollama"};
    auto r = ensure_runner_started(*client, process::posix_processes(), candidates, runner);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No such file or directory");
}

}  // namespace
}  // namespace vantrel::ai
