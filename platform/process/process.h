#pragma once
// Processes and the process environment.
//
// `Processes` is the interface the command handlers use, so that they can be tested with a
// fake; `posix_processes()` is the real backend. Programs are always started from an argument
// vector, never through a shell: arguments arrive in the child byte for byte.
//
// Every method may be called from any thread; `run` blocks its caller until the program ends
// or its time limit passes, so call it from a worker, never from the user-interface thread.
//
// Failures are values: a start failure carries the operating system's own text
// (strerror, e.g. "No such file or directory"); our own failures are one English sentence.
#include "platform/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::process {

// A program and its arguments.
struct Command {
    // A path, or a bare name (no "/") that is looked up through PATH like a shell would.
    std::string program;
    // The arguments after the program name (argv[1] onwards).
    std::vector<std::string> args;
    // Variables added to the inherited environment, replacing inherited ones of the same name.
    // Names must be non-empty and contain neither "=" nor NUL; values must not contain NUL.
    std::vector<std::pair<std::string, std::string>> env;
};

// Bounds of one `run`.
struct RunLimits {
    // The whole run, from start to exit; at the limit the child's process group is killed.
    std::chrono::milliseconds time_limit{10'000};
    // Bytes kept of each stream; further output is read and dropped so the child never stalls.
    std::size_t max_output_bytes = 1'000'000;
};

struct RunOutput {
    std::optional<int> exit_code;  // set when the program exited by itself
    std::optional<int> signal;     // set when a signal ended it (SIGKILL after a time-out)
    bool timed_out = false;
    std::string out;  // standard output, raw bytes, at most max_output_bytes
    std::string err;  // standard error, raw bytes, at most max_output_bytes
    bool out_truncated = false;
    bool err_truncated = false;

    // Ended by itself within the time limit with exit code 0.
    bool succeeded() const { return !timed_out && exit_code && *exit_code == 0; }
};

// An environment variable as the data-folder rule sees it.
struct EnvLookup {
    enum class State { absent, invalid, present };
    State state = State::absent;
    std::string value;  // the raw bytes when present or invalid (not UTF-8); empty when absent

    bool present() const { return state == State::present; }
};

// Resident memory of a process, in bytes, from /proc/<pid>/status.
struct MemoryUsage {
    std::uint64_t resident_bytes = 0;  // VmRSS: the working set
    std::uint64_t private_bytes = 0;   // RssAnon + VmSwap: private memory resident or swapped out
};

class Processes {
public:
    virtual ~Processes() = default;

    // Starts a program that outlives us: new session, standard streams on /dev/null, no
    // inherited descriptors, not a child of ours (nothing to reap). Returns its process id.
    // Fails with the operating system's text when the program cannot be executed.
    virtual Result<int> start_detached(const Command& command) = 0;

    // Runs a program to its end with stdin on /dev/null and captures stdout and stderr
    // separately. A time-out is not an error: it shows in RunOutput::timed_out. Fails only when
    // the program cannot be started (the operating system's text) or a pipe cannot be made.
    virtual Result<RunOutput> run(const Command& command, const RunLimits& limits) = 0;

    // Whether a process with this id exists and has not ended (a zombie counts as ended).
    virtual bool is_running(int pid) = 0;

    // This process's id.
    virtual int current_pid() = 0;

    // Absolute path of the running executable (/proc/self/exe); the system's text on failure.
    virtual Result<std::filesystem::path> executable_path() = 0;

    // Looks up an environment variable: absent, present but not valid UTF-8, or present.
    // An empty value is present.
    virtual EnvLookup environment(std::string_view name) = 0;

    // The temporary-files folder: TMPDIR when set and non-empty, otherwise /tmp. Never fails
    // and checks nothing.
    virtual std::filesystem::path temp_dir() = 0;

    // Memory figures of a process (pass current_pid() for this one); the system's text when
    // /proc/<pid>/status cannot be read, our sentence when it lacks VmRSS.
    virtual Result<MemoryUsage> memory_usage(int pid) = 0;
};

// The POSIX backend, shared by the whole program (it holds no state).
Processes& posix_processes();

// Reads VmRSS, RssAnon and VmSwap (kB figures) from the text of /proc/<pid>/status and
// returns bytes. Missing RssAnon or VmSwap count as 0; a missing or unreadable VmRSS fails.
Result<MemoryUsage> parse_proc_status_memory(std::string_view status_text);

}  // namespace vantrel::process
