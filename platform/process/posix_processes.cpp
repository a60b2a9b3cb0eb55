/*
 * Starts, runs and inspects processes on POSIX systems. start_detached uses a double fork so the
 * program outlives the caller, and run uses posix_spawnp to capture stdout and stderr under a time
 * limit and a size limit. Shared helpers build the argument and environment vectors before any
 * fork, and keep pipe and /dev/null descriptors close-on-exec and numbered 3 or above. Liveness
 * and memory figures come from kill and from /proc text files. posix_processes hands out one
 * static PosixProcesses instance.
 */
#include "platform/process/process.h"
#include "platform/text/text.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

// The caller's environment; build_vectors copies every entry the command does not override.
extern char** environ;

namespace vantrel::process {

namespace {

// Turns an errno value into the system's message text.
std::string os_text(int err) { return std::system_category().message(err); }

// A file descriptor closed on scope exit.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // The moved-from object is left at -1, so only one of the two ever closes the descriptor.
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    // The self-move check keeps reset() from closing the descriptor that is about to be taken
    // over.
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    // True for any descriptor 0 or above; a reset or moved-from Fd is false.
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Moves a close-on-exec descriptor to 3 or above, so that it can never collide with the
// standard streams of a child (our own 0, 1 or 2 may be closed).
Result<Fd> above_std(int fd) {
    if (fd >= 3) return Fd(fd);
    // F_DUPFD_CLOEXEC picks the lowest free descriptor that is 3 or higher and keeps close-on-exec
    // on the copy.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    // errno is saved before close() can overwrite it; the original descriptor is closed on both
    // the success and the failure path.
    const int err = errno;
    ::close(fd);
    if (moved < 0) return error(os_text(err));
    return Fd(moved);
}

struct Pipe {
    Fd read;
    Fd write;
};

Result<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return error(os_text(errno));
    // Both ends are moved up before either result is checked, so each ends up owned by an Fd
    // whatever happens.
    auto r = above_std(fds[0]);
    auto w = above_std(fds[1]);
    TRY(r);
    TRY(w);
    return Pipe{std::move(*r), std::move(*w)};
}

Result<Fd> open_dev_null() {
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0) return error(os_text(errno));
    return above_std(fd);
}

bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// The argument and environment vectors of a child, built before it starts (nothing may be
// allocated between fork and exec).
struct ChildVectors {
    std::vector<std::string> strings;  // argv strings, then envp strings
    std::vector<char*> argv;
    std::vector<char*> envp;
};

// argv is the program name followed by the arguments. envp is the inherited environment minus
// overridden names, followed by the overrides. For example, environ {"PATH=/bin","HOME=/h"} with
// env {HOME:"/x"} gives envp {"PATH=/bin","HOME=/x",nullptr}.
Result<ChildVectors> build_vectors(const Command& command) {
    if (command.program.empty()) return error("The program to start is empty.");
    if (has_nul(command.program)) return error("The program name contains a NUL character.");
    for (const auto& a : command.args) {
        if (has_nul(a)) return error("A program argument contains a NUL character.");
    }
    for (const auto& [name, value] : command.env) {
        if (name.empty() || name.find('=') != std::string::npos || has_nul(name) || has_nul(value)) {
            return error("An environment variable for the program has an invalid name or value.");
        }
    }

    ChildVectors v;
    v.strings.push_back(command.program);
    v.strings.insert(v.strings.end(), command.args.begin(), command.args.end());
    const std::size_t argc = v.strings.size();

    // An entry without '=' makes find return npos, so its whole text counts as the name.
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        const bool overridden =
            std::any_of(command.env.begin(), command.env.end(), [&](const auto& kv) { return kv.first == name; });
        if (!overridden) v.strings.emplace_back(entry);
    }
    for (const auto& [name, value] : command.env) v.strings.push_back(name + "=" + value);

    // Pointers are taken only after every string has been added, so no later growth of strings can
    // move them. Moving v out keeps them valid because a moved vector keeps its element storage.
    for (std::size_t i = 0; i < v.strings.size(); ++i) {
        (i < argc ? v.argv : v.envp).push_back(v.strings[i].data());
    }
    v.argv.push_back(nullptr);
    v.envp.push_back(nullptr);
    return v;
}

// Where a program is looked for, in order, like execvp: a name with "/" is used as it is,
// a bare name is tried in each PATH folder (an empty entry is the current folder).
std::vector<std::string> candidate_paths(const std::string& program) {
    // Any slash, even a leading "./", skips the PATH search.
    if (program.find('/') != std::string::npos) return {program};
    const char* path_env = std::getenv("PATH");
    // An unset PATH falls back to a fixed list, but a set and empty PATH yields the single
    // candidate "./program".
    const std::string path = path_env ? path_env : "/usr/local/bin:/usr/bin:/bin";
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = path.find(':', start);
        std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // For example, PATH "/a::/b" and program "ls" give "/a/ls", "./ls", "/b/ls". The result is
        // never empty.
        out.push_back((dir.empty() ? std::string(".") : dir) + "/" + program);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return out;
}

// Messages from the intermediate and the final child, each written in one piece.
struct StartMessage {
    char kind;  // 'P': process id of the program, 'E': errno of a failure
    int value;
};

// A message is far smaller than PIPE_BUF, so each write lands whole and the messages of the two
// children cannot interleave. A write that fails for a reason other than EINTR is dropped
// silently.
void report(int fd, char kind, int value) {
    const StartMessage m{kind, value};
    ssize_t n;
    do {
        n = ::write(fd, &m, sizeof m);
    } while (n < 0 && errno == EINTR);
}

// Closes every descriptor from 3 upwards except `keep`. Only async-signal-safe calls.
void close_other_fds(int keep, int fd_limit) {
    // keep is at least 3 here, so the first range is skipped only when keep is 3 itself. For keep
    // 5, the code closes 3–4 and then 6 upwards.
    const bool ok = (keep <= 3 || ::close_range(3, static_cast<unsigned>(keep) - 1, 0) == 0) &&
                    ::close_range(static_cast<unsigned>(keep) + 1, ~0U, 0) == 0;
    if (ok) return;
    // This loop runs only when close_range fails, and it closes up to fd_limit, which the parent
    // computed before forking.
    for (int fd = 3; fd < fd_limit; ++fd) {
        if (fd != keep) ::close(fd);
    }
}

// A forked child inherits the signal mask and any ignored signals, and exec keeps both. Clearing
// them here gives the program a default signal state.
void reset_signals() {
    sigset_t empty;
    sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
    }
}

// How a child ended.
void record_status(int status, RunOutput& out) {
    // Only one of these holds for a final status. For any other status, both fields keep their
    // prior values.
    if (WIFEXITED(status)) out.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) out.signal = WTERMSIG(status);
}

// Retries only after EINTR; any other failure returns -1 with errno set.
pid_t wait_for(pid_t pid, int& status, int options) {
    pid_t r;
    do {
        r = ::waitpid(pid, &status, options);
    } while (r < 0 && errno == EINTR);
    return r;
}

class PosixProcesses final : public Processes {
public:
    Result<int> start_detached(const Command& command) override;
    Result<RunOutput> run(const Command& command, const RunLimits& limits) override;
    bool is_running(int pid) override;
    int current_pid() override { return static_cast<int>(::getpid()); }
    Result<std::filesystem::path> executable_path() override;
    EnvLookup environment(std::string_view name) override;
    std::filesystem::path temp_dir() override;
    Result<MemoryUsage> memory_usage(int pid) override;
};

// Double fork: the program becomes the child of init (or the nearest subreaper), so it is
// never left as our zombie and keeps running after we exit. The intermediate process
// reports the program's pid; the program reports an exec failure through the same
// close-on-exec pipe, whose end-of-file means "all reports are in".
Result<int> PosixProcesses::start_detached(const Command& command) {
    auto vectors = build_vectors(command);
    TRY(vectors);
    const std::vector<std::string> paths = candidate_paths(command.program);
    auto dev_null = open_dev_null();
    TRY(dev_null);
    auto pipe = make_pipe();
    TRY(pipe);

    struct rlimit lim {};
    // The limit bounds the fallback close loop. For example, a soft limit of 1024 gives 1024, and
    // an unlimited soft limit or one of 65536 or more gives 65536.
    const int fd_limit = ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < 65536
                             ? static_cast<int>(lim.rlim_cur)
                             : 65536;
    const int report_fd = pipe->write.get();
    const int null_fd = dev_null->get();
    // Raw pointers and paths are prepared before fork, because the children must not allocate.
    char* const* argv = vectors->argv.data();
    char* const* envp = vectors->envp.data();

    const pid_t middle = ::fork();
    if (middle < 0) return error(os_text(errno));
    if (middle == 0) {
        // Intermediate process: new session, start the program, leave.
        ::setsid();
        // The intermediate process exits right after this fork. The program then has no living
        // parent here and is adopted elsewhere.
        const pid_t program = ::fork();
        if (program < 0) {
            report(report_fd, 'E', errno);
            ::_exit(127);
        }
        if (program > 0) {
            report(report_fd, 'P', static_cast<int>(program));
            ::_exit(0);
        }
        // This is the program's child branch: it resets signals, points its standard streams at
        // /dev/null, keeps only report_fd, and then execs.
        reset_signals();
        if (::dup2(null_fd, 0) < 0 || ::dup2(null_fd, 1) < 0 || ::dup2(null_fd, 2) < 0) {
            report(report_fd, 'E', errno);
            ::_exit(127);
        }
        close_other_fds(report_fd, fd_limit);
        // ENOENT is the answer when every candidate is missing.
        int failure = ENOENT;
        for (const auto& path : paths) {
            ::execve(path.c_str(), argv, envp);
            // Like execvp: remember "permission denied", keep looking after "not found".
            if (errno == EACCES) {
                failure = EACCES;
            } else if (errno != ENOENT && errno != ENOTDIR) {
                // Any other error, such as ENOEXEC or E2BIG, ends the search at once.
                failure = errno;
                break;
            }
        }
        // The code only gets here when no execve succeeded. A successful exec closes report_fd
        // through close-on-exec and sends nothing.
        report(report_fd, 'E', failure);
        ::_exit(127);
    }

    // The parent's write end must be closed, or the read loop below would never see end-of-file.
    pipe->write.reset();
    int status = 0;
    // This reaps only the intermediate process; the program is not a child of this process.
    wait_for(middle, status, 0);

    int program_pid = -1;
    int failure = 0;
    StartMessage m{};
    std::size_t have = 0;
    while (true) {
        // Partial reads are gathered into m until a whole StartMessage is in.
        const ssize_t n = ::read(pipe->read.get(), reinterpret_cast<char*>(&m) + have, sizeof m - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
        if (have < sizeof m) continue;
        have = 0;
        if (m.kind == 'P') program_pid = m.value;
        if (m.kind == 'E') failure = m.value;
    }
    // A failure wins over a reported pid. After an exec failure, the program has already exited
    // with 127.
    if (failure != 0) return error(os_text(failure));
    if (program_pid <= 0) return error("The program could not be started.");
    return program_pid;
}

Result<RunOutput> PosixProcesses::run(const Command& command, const RunLimits& limits) {
    auto vectors = build_vectors(command);
    TRY(vectors);
    auto out_pipe = make_pipe();
    TRY(out_pipe);
    auto err_pipe = make_pipe();
    TRY(err_pipe);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // stdin reads from /dev/null, so a child that reads input gets end-of-file instead of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe->write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe->write.get(), 2);
    // This closes everything above stderr in the child, including the pipe descriptors after they
    // have been duplicated.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    // Every catchable signal goes back to its default action, the same as reset_signals does for
    // start_detached.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);  // own process group, killed as a whole at the time limit
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // posix_spawnp does its own PATH search, and it reports failure as a return value, not through
    // errno.
    const int spawn_error =
        ::posix_spawnp(&pid, command.program.c_str(), &actions, &attr, vectors->argv.data(), vectors->envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawn_error != 0) return error(os_text(spawn_error));

    // Once the parent's write ends are closed, end-of-file arrives as soon as the child and
    // anything it started have closed their copies.
    out_pipe->write.reset();
    err_pipe->write.reset();

    using clock = std::chrono::steady_clock;
    // Negative limits become 0 and limits are capped at 24 hours; a limit of 0 still allows about
    // one millisecond of polling.
    const auto limit =
        std::clamp(limits.time_limit, std::chrono::milliseconds(0), std::chrono::milliseconds(std::chrono::hours(24)));
    const auto deadline = clock::now() + limit;
    auto remaining_ms = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        // The +1 rounds the truncated milliseconds up, so 0 appears only once the deadline has
        // passed by a full millisecond. For example, 2.7 ms left gives 3.
        return std::max<std::int64_t>(0, left.count() + 1);
    };

    RunOutput result;
    // Points at one pipe's read end and at the output fields it fills.
    struct Stream {
        Fd* fd;
        std::string* text;
        bool* truncated;
    };
    std::array<Stream, 2> streams{
        {{&out_pipe->read, &result.out, &result.out_truncated}, {&err_pipe->read, &result.err, &result.err_truncated}}};
    std::array<char, 65536> buffer{};

    // Both pipes are drained even after output is truncated, so the child never blocks on a full
    // pipe.
    while ((*streams[0].fd || *streams[1].fd) && !result.timed_out) {
        std::array<pollfd, 2> fds{};
        nfds_t count = 0;
        std::array<Stream*, 2> polled{};
        for (auto& s : streams) {
            if (*s.fd) {
                fds[count] = {s.fd->get(), POLLIN, 0};
                polled[count++] = &s;
            }
        }
        const std::int64_t wait = remaining_ms();
        if (wait == 0) {
            result.timed_out = true;
            break;
        }
        // Each poll waits at most 60 seconds, which fits the int parameter; the loop then rechecks
        // the deadline.
        const int ready = ::poll(fds.data(), count, static_cast<int>(std::min<std::int64_t>(wait, 60'000)));
        if (ready < 0 && errno != EINTR) break;
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            if (fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // End-of-file, a hangup or a read error closes the stream and takes it out of later
            // polls.
            if (n <= 0) {
                polled[i]->fd->reset();
                continue;
            }
            std::string& text = *polled[i]->text;
            // This is the space left under the cap. For example, a cap of 100 with 90 bytes stored
            // and 30 read gives room 10: 10 bytes are appended and the stream is marked truncated.
            const std::size_t room = limits.max_output_bytes - std::min(limits.max_output_bytes, text.size());
            text.append(buffer.data(), std::min(room, static_cast<std::size_t>(n)));
            if (static_cast<std::size_t>(n) > room) *polled[i]->truncated = true;
        }
    }

    // Both streams are closed (or time is up): wait for the exit within what is left.
    int status = 0;
    bool reaped = false;
    // Polls with WNOHANG at most every 5 ms, so the remaining time still bounds the wait for the
    // exit.
    while (!result.timed_out) {
        const pid_t r = wait_for(pid, status, WNOHANG);
        // A waitpid error stops waiting without a status, so exit_code and signal stay unset.
        if (r == pid || r < 0) {
            reaped = r == pid;
            break;
        }
        if (remaining_ms() == 0) {
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::int64_t>(remaining_ms(), 5)));
    }
    if (result.timed_out) {
        ::kill(-pid, SIGKILL);
        // The negative pid targets the whole process group, which has the child's pid as its id,
        // so descendants die too. The blocking wait then collects the killed child.
        reaped = wait_for(pid, status, 0) == pid;
    }
    if (reaped) record_status(status, result);
    return result;
}

bool PosixProcesses::is_running(int pid) {
    if (pid <= 0) return false;
    // EPERM still means the process exists, just owned by someone else.
    if (::kill(pid, 0) != 0 && errno != EPERM) return false;
    // Exists; an ended process still waiting to be reaped is not running.
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    // If /proc cannot be read, the answer rests on kill alone and the process counts as running.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return true;
    std::array<char, 1024> buf{};
    const ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n <= 0) return true;
    const std::string_view stat(buf.data(), static_cast<std::size_t>(n));
    // The command name in parentheses may itself contain ')' or spaces, so the state letter is
    // taken two characters after the last ')'. For example, "12 (a) b) Z 1" gives 'Z'.
    const std::size_t paren = stat.rfind(')');
    if (paren == std::string_view::npos || paren + 2 >= stat.size()) return true;
    const char state = stat[paren + 2];
    // Zombie and dead states count as ended.
    return state != 'Z' && state != 'X' && state != 'x';
}

Result<std::filesystem::path> PosixProcesses::executable_path() {
    std::error_code ec;
    // /proc/self/exe links to the running executable's file.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return error(ec.message());
    return path;
}

EnvLookup PosixProcesses::environment(std::string_view name) {
    EnvLookup out;
    // A name that getenv could not look up as given comes back as an EnvLookup left in its default
    // state.
    if (name.empty() || name.find('=') != std::string_view::npos || has_nul(name)) return out;
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return out;
    out.value = value;
    // A value that exists but is not valid UTF-8 is still returned, marked invalid.
    out.state = text::is_valid_utf8(out.value) ? EnvLookup::State::present : EnvLookup::State::invalid;
    return out;
}

std::filesystem::path PosixProcesses::temp_dir() {
    const char* tmpdir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    if (tmpdir && *tmpdir) return tmpdir;
    return "/tmp";
}

Result<MemoryUsage> PosixProcesses::memory_usage(int pid) {
    if (pid <= 0) return error("The process id is not valid.");
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return error(os_text(errno));
    // The file is a few kilobytes; 64 KiB bounds what we read.
    std::string text;
    std::array<char, 4096> buf{};
    // The check runs before each read, so the text can reach at most 65536 plus 4095 bytes.
    while (text.size() < 65536) {
        const ssize_t n = ::read(fd.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return error(os_text(errno));
        if (n == 0) break;
        text.append(buf.data(), static_cast<std::size_t>(n));
    }
    return parse_proc_status_memory(text);
}

// Value of a "Name:   1234 kB" line in bytes; nullopt when absent or malformed.
std::optional<std::uint64_t> status_kib(std::string_view text, std::string_view key) {
    // Only a line that starts with the key followed directly by ':' matches, so "VmRSSx:" does not
    // count for "VmRSS". For example, "VmRSS:\t 1234 kB" gives 1263616. The first matching line
    // decides, even if it is malformed.
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':') continue;
        line.remove_prefix(key.size() + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        std::uint64_t kib = 0;
        const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), kib);
        if (ec != std::errc() || ptr == line.data()) return std::nullopt;
        std::string_view unit(ptr, static_cast<std::size_t>(line.data() + line.size() - ptr));
        while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
        // Any unit other than kB is rejected, and the range check keeps the multiply by 1024 from
        // overflowing.
        if (unit != "kB" || kib > UINT64_MAX / 1024) return std::nullopt;
        return kib * 1024;
    }
    return std::nullopt;
}

}  // namespace

// The resident figure is required. RssAnon and VmSwap add up to private_bytes, and a missing one
// counts as 0.
Result<MemoryUsage> parse_proc_status_memory(std::string_view status_text) {
    const auto rss = status_kib(status_text, "VmRSS");
    if (!rss) return error("The process status has no resident memory figure.");
    MemoryUsage usage;
    usage.resident_bytes = *rss;
    usage.private_bytes =
        status_kib(status_text, "RssAnon").value_or(0) + status_kib(status_text, "VmSwap").value_or(0);
    return usage;
}

Processes& posix_processes() {
    // A function-local static is built once, and its first use is thread-safe.
    static PosixProcesses instance;
    return instance;
}

}  // namespace vantrel::process
