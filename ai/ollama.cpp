/*
 * Talks to the local model runner over HTTP and starts it when it does not answer. The readiness
 * probe and the model list both hit the /api/tags address built from RunnerSettings::origin; the
 * probe looks only at the status, while the model list decodes the body and keeps the string
 * names. ensure_runner_started probes first, then tries the candidate programs in order and polls
 * readiness after the first one that starts. The candidate list comes from scanning PATH and then
 * adding the install path.
 */
#include "ai/ollama.h"

#include <unistd.h>

#include <thread>

namespace vantrel::ai {
namespace {

std::string tags_address(const RunnerSettings& runner) { return runner.origin + "/api/tags"; }

// Tests can set pause to avoid real waiting; an empty function falls back to sleeping the calling
// thread.
void pause_for(const RunnerSettings& runner, std::chrono::milliseconds ms) {
    if (runner.pause) runner.pause(ms);
    else std::this_thread::sleep_for(ms);
}

}  // namespace

std::vector<std::string> model_names(const Json& tags) {
    std::vector<std::string> names;
    // A body that is not an object, or that has no array under "models", gives an empty list
    // rather than an error.
    if (!tags.is_object()) return names;
    auto models = tags.find("models");
    if (models == tags.end() || !models->is_array()) return names;
    for (const Json& m : *models) {
        // Entries that are not objects, or whose name is missing or not a string, are skipped
        // without failing the list.
        if (!m.is_object()) continue;
        if (auto n = m.find("name"); n != m.end() && n->is_string()) names.push_back(n->get<std::string>());
    }
    return names;
}

std::vector<std::filesystem::path> runner_candidates(
    const process::EnvLookup& path_variable, const std::function<bool(const std::filesystem::path&)>& is_executable) {
    std::vector<std::filesystem::path> out;
    // When PATH is absent the scan is skipped, so the result holds only the install path.
    if (path_variable.present()) {
        std::string_view rest = path_variable.value;
        while (true) {
            // The entries are taken one colon at a time; when no colon remains, substr(0, npos)
            // takes the rest of the string as the last entry.
            const auto colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            if (!entry.empty() && entry.front() == '/') {
                std::filesystem::path candidate = std::filesystem::path(entry) / kRunnerProgram;
                if (is_executable(candidate)) {
                    out.push_back(std::move(candidate));
                    // Only the first executable match is kept. The install path is still appended
                    // afterwards, so the list has one or two entries, and both can be the same
                    // path when PATH contains /usr/local/bin.
                    break;
                }
            }
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    out.emplace_back(kRunnerInstallPath);
    return out;
}

std::vector<std::filesystem::path> runner_candidates(const process::EnvLookup& path_variable) {
    return runner_candidates(path_variable, [](const std::filesystem::path& p) {
        std::error_code ec;
        // A file system error fills ec and counts as not executable; it is never thrown.
        return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
    });
}

bool runner_ready(http::Client& client, const RunnerSettings& runner) {
    http::Request req = http::Request::get(tags_address(runner));
    req.timeout = http::Timeout::whole_exchange(kProbeTimeout);
    // The body is not read: the first byte ends the exchange.
    req.max_body_bytes = 0;
    req.over_cap = http::OverCap::truncate;
    auto res = client.send(req);
    // A transport error, a timeout or any status outside 200 to 299 all mean not ready, which is
    // why this function never fails.
    return res.ok() && res->status >= 200 && res->status <= 299;
}

Result<Json> ollama_models(http::Client& client, const RunnerSettings& runner) {
    http::Request req = http::Request::get(tags_address(runner));
    req.timeout = http::Timeout::whole_exchange(kModelListTimeout);
    auto res = client.send(req);
    // Every failed exchange is reported as the runner not running on the origin, whatever the
    // transport error was.
    if (!res) return error("Ollama is not running on " + runner.origin + ".");
    if (res->status < 200 || res->status > 299)
        return error("Ollama returned HTTP " + http::status_text(res->status) + ".");
    auto body = decode_json(res->body);
    TRY(body);
    Json models = Json::array();
    for (auto& name : model_names(*body)) models.push_back(std::move(name));
    return Json{{"models", std::move(models)}};
}

Result<Json> ensure_runner_started(http::Client& client, process::Processes& processes,
                                   const std::vector<std::filesystem::path>& candidates, const RunnerSettings& runner) {
    // If the runner already answers, nothing is started and "started" is false.
    if (runner_ready(client, runner)) return Json{{"running", true}, {"started", false}};
    std::string last_failure = "No runner program was found.";
    for (const auto& program : candidates) {
        auto started = processes.start_detached(process::Command{program.string(), {"serve"}, {}});
        if (!started) {
            // A program that fails to start is skipped. Its error replaces the previous one, so if
            // every program fails, the last error is the one reported.
            last_failure = started.error();
            continue;
        }
        // There are up to 16 probes, each preceded by a 250 ms pause. That is about 4 s of pauses,
        // plus up to 900 ms for each probe.
        for (int i = 0; i < kReadinessChecks; ++i) {
            pause_for(runner, kReadinessPause);
            if (runner_ready(client, runner)) return Json{{"running", true}, {"started", true}};
        }
        // Once one program has started, the remaining candidates are not tried, even if it never
        // becomes ready.
        return error(std::string(kRunnerNotReady));
    }
    // With an empty candidate list, the default "No runner program was found." message is
    // returned.
    return error(std::move(last_failure));
}

}  // namespace vantrel::ai
