#pragma once
// The local model runner: its model list and starting it in the background when it is not
// up. The runner is always addressed at one fixed loopback origin.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/common.h"
#include "platform/http/http.h"
#include "platform/process/process.h"

namespace vantrel::ai {

inline constexpr std::string_view kRunnerOrigin = "http://127.0.0.1:11434";
inline constexpr auto kModelListTimeout = std::chrono::milliseconds(4'000);
inline constexpr auto kProbeTimeout = std::chrono::milliseconds(900);
inline constexpr auto kReadinessPause = std::chrono::milliseconds(250);
inline constexpr int kReadinessChecks = 16;
inline constexpr std::string_view kRunnerProgram = "ollama";
inline constexpr std::string_view kRunnerInstallPath = "/usr/local/bin/ollama";
inline constexpr std::string_view kRunnerNotReady = "Ollama started but did not become ready in time.";

// Where the runner is and how the command waits for it.
struct RunnerSettings {
    std::string origin = std::string(kRunnerOrigin);
    std::function<void(std::chrono::milliseconds)> pause;  // empty: sleep this thread
};

// Names from a /api/tags body: `models[].name` where it is a string; anything else is skipped.
std::vector<std::string> model_names(const Json& tags);

// Programs to try, in order: the first executable "ollama" in an absolute PATH entry (empty
// and relative entries are skipped, so the current folder never counts), then the install
// location.
std::vector<std::filesystem::path> runner_candidates(
    const process::EnvLookup& path_variable, const std::function<bool(const std::filesystem::path&)>& is_executable);
// The same with the real file system.
std::vector<std::filesystem::path> runner_candidates(const process::EnvLookup& path_variable);

// Whether the runner answers /api/tags with a 2xx status within 900 ms. Never fails.
bool runner_ready(http::Client& client, const RunnerSettings& runner);

// browser_ollama_models: {"models": [...]}.
Result<Json> ollama_models(http::Client& client, const RunnerSettings& runner);

// browser_ollama_ensure_started: {"running": true, "started": bool}.
Result<Json> ensure_runner_started(http::Client& client, process::Processes& processes,
                                   const std::vector<std::filesystem::path>& candidates, const RunnerSettings& runner);

}  // namespace vantrel::ai
