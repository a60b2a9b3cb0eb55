/*
 * Turns hosts-format text into a HostSet, writes and re-reads the stored list file, and fetches a
 * fresh list over HTTP. update_list() parses the downloaded body, rejects it below the minimum
 * host count, writes stored_text() through write_file_atomically(), swaps the set into
 * ShieldState, then calls reload_list() so the reported count and time come from the file on disk.
 * Every swap goes through swap_in(), which exchanges the shared pointer inside the state's
 * host-set lock.
 */
#include "shield/host_list.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/text/text.h"
#include "shield/state.h"

namespace vantrel::shield {

namespace fs = std::filesystem;

namespace {

// Byte length of the white-space character at `pos`, or 0.
inline std::size_t white_space_at(std::string_view s, std::size_t pos) {
    // Tab, line feed, vertical tab, form feed, carriage return and space are checked directly.
    // Other bytes are decoded as UTF-8, and an invalid sequence counts as non-space, so it stays
    // part of a token.
    const auto c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) return (c == ' ' || (c >= 0x09 && c <= 0x0D)) ? 1 : 0;
    const text::Decoded d = text::decode_utf8(s, pos);
    return d.valid && text::is_white_space(d.scalar) ? d.length : 0;
}

// The next token of `line` at or after `pos`; empty at the end.
std::string_view next_token(std::string_view line, std::size_t& pos) {
    // A width of 0 ends the skip, so pos either advances or the loop stops.
    while (pos < line.size()) {
        const std::size_t w = white_space_at(line, pos);
        if (w == 0) break;
        pos += w;
    }
    const std::size_t start = pos;
    while (pos < line.size() && white_space_at(line, pos) == 0) ++pos;
    return line.substr(start, pos - start);
}

bool is_ip_address(std::string_view token) {
    if (token == "0.0.0.0" || token == "127.0.0.1") return true;  // the usual sinks, asked of every line
    // An IPv6 address has a ":"; an IPv4 one only digits and dots.
    if (token.find(':') == std::string_view::npos && token.find_first_not_of("0123456789.") != std::string_view::npos)
        return false;
    // inet_pton needs a NUL-terminated string, so the token is copied; a token of 64 bytes or more
    // is never taken as an address.
    char buffer[64];
    if (token.size() >= sizeof buffer) return false;
    std::memcpy(buffer, token.data(), token.size());
    buffer[token.size()] = '\0';
    unsigned char out[16];
    return inet_pton(AF_INET, buffer, out) == 1 || inet_pton(AF_INET6, buffer, out) == 1;
}

std::string errno_text(int err) { return std::error_code(err, std::system_category()).message(); }

Result<std::string> read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return error("unreadable");
    std::string text;
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // When the size cannot be read, the file is still read, only without reserving.
    if (!ec) text.reserve(size);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Only bad() is an error; reading to the end normally sets eof and fail.
    if (in.bad()) return error("unreadable");
    return text;
}

std::int64_t modified_ms(const fs::path& file) {
    std::error_code ec;
    const auto written = fs::last_write_time(file, ec);
    if (ec) return 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::file_clock::to_sys(written).time_since_epoch())
                        .count();
    // A time before the epoch, like a missing file, reports 0.
    return ms < 0 ? 0 : ms;
}

Status swap_in(ShieldState& state, HostSet hosts) {
    auto fresh = std::make_shared<const HostSet>(std::move(hosts));
    auto swapped = state.host_set.with([&](ShieldHostSet& set) { set.swap(fresh); });
    // The old set is freed here, outside the lock.
    if (!swapped) return error(std::string(kListUnavailable));
    return {};
}

}  // namespace

HostSet parse_hosts(std::string_view text) {
    HostSetBuilder builder;
    std::size_t accepted = 0;
    std::size_t pos = 0;
    // The lower-cased copy lives on the stack. The length check below keeps every host within its
    // 253 bytes.
    char lowered[kMaxHostBytes];
    // accepted counts every host handed to the builder, repeats included, so 150,000 copies of one
    // name end reading.
    while (pos < text.size() && accepted < kMaxListEntries) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // For the last line end is text.size(), so pos moves past the end and the loop stops.
        pos = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);

        std::size_t at = 0;
        const std::string_view first = next_token(line, at);
        if (first.empty()) continue;
        std::string_view host = first;
        if (is_ip_address(first)) {
            host = next_token(line, at);
            if (host.empty()) continue;
        }
        while (host.ends_with('.')) host.remove_suffix(1);
        if (host.empty() || host.size() > kMaxHostBytes) continue;
        for (std::size_t i = 0; i < host.size(); ++i) {
            const char c = host[i];
            // Only ASCII letters are folded; other bytes are copied unchanged.
            lowered[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        }
        const std::string_view name(lowered, host.size());
        if (name == "localhost" || name.find('.') == std::string_view::npos) continue;
        builder.add(name);
        ++accepted;
    }
    return std::move(builder).build();
}

std::string stored_text(const HostSet& hosts) {
    // One host a line. A host that is itself an address is written in hosts form, since a
    // line holding only an address names nothing when it is read back.
    constexpr std::string_view kSink = "0.0.0.0 ";
    const auto sorted = hosts.sorted();
    std::vector<std::string_view> lines;
    std::vector<std::string> address_lines;
    lines.reserve(sorted.size());
    for (auto h : sorted) {
        if (is_ip_address(h)) address_lines.push_back(std::string(kSink) + std::string(h));
        else lines.push_back(h);
    }
    if (!address_lines.empty()) {
        // Views are taken only once address_lines is complete, because a later push_back could
        // move its strings and leave earlier views dangling.
        for (const auto& l : address_lines) lines.push_back(l);
        std::sort(lines.begin(), lines.end());
    }
    std::size_t bytes = 0;
    for (auto l : lines) bytes += l.size() + 1;
    std::string out;
    out.reserve(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The separator goes before every line but the first, so the text has no final line feed.
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

nlohmann::ordered_json to_json(const ListStatus& status) {
    // ordered_json keeps insertion order, so the keys come out as domains, updated_at, source.
    return {{"domains", status.domains}, {"updated_at", status.updated_at}, {"source", kListSource}};
}

Result<ListStatus> reload_list(ShieldState& state, const fs::path& file) {
    auto read = read_file(file);
    std::string text;
    // A failed read or text that is not UTF-8 leaves text empty, so an empty set is swapped in and
    // 0 domains are reported.
    if (read && text::is_valid_utf8(*read)) text = std::move(*read);
    HostSet hosts = parse_hosts(text);
    // The file text is released before the swap, so it and both sets are not held at once.
    text = std::string();
    ListStatus status{hosts.size(), 0};
    TRY(swap_in(state, std::move(hosts)));
    // The time is read only after a successful swap; a missing file gives 0.
    status.updated_at = modified_ms(file);
    return status;
}

Status write_file_atomically(const fs::path& file, std::string_view text) {
    std::error_code ec;
    const fs::path folder = file.parent_path();
    if (!folder.empty()) {
        fs::create_directories(folder, ec);
        if (ec) return error(ec.message());
    }
    // The process id plus a per-process counter makes each temporary name distinct, e.g.
    // "hosts.txt.4242-0.part" for the first call in process 4242.
    static std::atomic<unsigned> serial{0};
    fs::path temp = file;
    temp += "." + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1)) + ".part";

    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return error(errno_text(errno));
    // fail() closes and removes the temporary file but reports the errno captured before those
    // calls.
    auto fail = [&](int err) -> Status {
        ::close(fd);
        ::unlink(temp.c_str());
        return error(errno_text(err));
    };
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // A write interrupted by a signal is retried; partial writes advance p and shrink
            // left.
            if (errno == EINTR) continue;
            return fail(errno);
        }
        p += n;
        left -= std::size_t(n);
    }
    // Data is flushed before the rename, so the name never points at a file whose contents are not
    // yet written.
    if (::fsync(fd) != 0) return fail(errno);
    // After close() the descriptor is gone whether or not it failed, so fail(), which closes
    // again, is not used.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return error(errno_text(err));
    }
    // The temporary file lies in the target's folder, so the rename stays on one file system and
    // replaces the old file in one step.
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return error(errno_text(err));
    }
    return {};
}

Result<ListStatus> update_list(ShieldState& state, http::Client& client, const UpdateOptions& options,
                               const fs::path& file) {
    http::Request request = http::Request::get(options.endpoint + std::string(kListPath));
    request.user_agent = std::string(kListUserAgent);
    request.timeout = http::Timeout::whole_exchange(options.timeout);
    request.max_body_bytes = kMaxListBodyBytes;
    request.over_cap = http::OverCap::fail;
    request.over_cap_message = std::string(kListTooLarge);
    // Statuses 400 to 599 abort before the body is read; any other status goes on to the body.
    request.on_head = [](const http::ResponseHead& head) -> Status {
        if (head.status >= 400 && head.status <= 599)
            return error("Shield list download failed with HTTP " + http::status_text(head.status) + ".");
        return {};
    };
    auto response = client.send(request);
    TRY(response);

    // Read as text: bytes that are not UTF-8 become U+FFFD, so the stored file always reads back.
    HostSet hosts = text::is_valid_utf8(response->body) ? parse_hosts(response->body)
                                                        : parse_hosts(text::to_valid_utf8(response->body));
    response->body = std::string();
    // size() counts distinct hosts, so a body with 999 distinct names fails here, e.g., leaving
    // the stored file and set untouched.
    if (hosts.size() < kMinListHosts) return error(std::string(kListInvalid));

    // The file is written before the swap, so a failed write leaves the shared set as it was.
    TRY(write_file_atomically(file, stored_text(hosts)));
    TRY(swap_in(state, std::move(hosts)));
    // The reload re-reads the file just written, so the result reports the file's own count and
    // modification time.
    return reload_list(state, file);
}

}  // namespace vantrel::shield
