/*
 * Runs an HTTP/1.1 test server on the loopback interface. The constructor binds an ephemeral port
 * and starts an acceptor thread that polls every 20 ms and hands each accepted socket to its own
 * worker thread. The worker optionally completes a TLS handshake, reads one request, records it,
 * asks the handler for a Reply and plays that reply's script of writes and pauses. Reply::script
 * turns the builder settings into the step list, and one mutex guards both the received list and
 * the worker list. The destructor raises stopping, wakes paused workers and joins every thread.
 */
#include "platform/http/testing/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace vantrel::http::testing {
namespace {

// Limits on what read_request accepts; a request over either is dropped without a reply.
constexpr std::size_t max_request_head = 64 * 1024;
constexpr std::size_t max_request_body = 8 * 1024 * 1024;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

// Chunk sizes are written in lower-case hex, e.g. 255 becomes "ff".
std::string hex(std::size_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%zx", n);
    return buf;
}

}  // namespace

// Linear scan returning the first header with this exact name; names were lower-cased on reading,
// so callers must pass lower case.
std::optional<std::string> ReceivedRequest::header(std::string_view lower_name) const {
    for (const auto& [name, value] : headers) {
        if (name == lower_name) return value;
    }
    return std::nullopt;
}

Reply::Reply(int status) : status_(status) {}
Reply& Reply::reason(std::string text) { return reason_ = std::move(text), *this; }
Reply& Reply::header(std::string name, std::string value) {
    return headers_.emplace_back(std::move(name), std::move(value)), *this;
}
Reply& Reply::body(std::string bytes) { return body_ = std::move(bytes), *this; }
Reply& Reply::no_length() { return send_length_ = false, *this; }
Reply& Reply::announce_length(std::uint64_t length) { return announced_ = length, *this; }
// A size of 0 becomes 1, since 0 in chunk_bytes_ means "not chunked".
Reply& Reply::chunked(std::size_t chunk_bytes) { return chunk_bytes_ = std::max<std::size_t>(1, chunk_bytes), *this; }
Reply& Reply::delay_head(milliseconds pause) { return head_delay_ = pause, *this; }
Reply& Reply::trickle(std::size_t piece_bytes, milliseconds gap) {
    // Clamped to 1 for the same reason: 0 in piece_bytes_ means no trickling.
    piece_bytes_ = std::max<std::size_t>(1, piece_bytes);
    gap_ = gap;
    return *this;
}
Reply& Reply::stall(std::size_t body_bytes, milliseconds pause) {
    stall_at_ = body_bytes;
    stall_pause_ = pause;
    return *this;
}

// Builds the head, then cuts the body at every piece, chunk and stall offset. Example: 10 bytes
// with trickle(4, 50ms) and stall(6, 1s) give cuts 4, 6, 8, 10 and pieces [0,4) with no pause,
// [4,6) after 50 ms, [6,8) after 1050 ms (stall plus gap, since the gap is added at every cut
// before the end) and [8,10) after 50 ms.
std::vector<Reply::Step> Reply::script() const {
    std::string head = "HTTP/1.1 " + std::to_string(status_) + " " + reason_ + "\r\n";
    for (const auto& [name, value] : headers_) head += name + ": " + value + "\r\n";
    // Length framing precedence: chunked, then an announced length, then the real body size unless
    // no_length() was called.
    if (chunk_bytes_ > 0) {
        head += "Transfer-Encoding: chunked\r\n";
    } else if (announced_) {
        head += "Content-Length: " + std::to_string(*announced_) + "\r\n";
    } else if (send_length_) {
        head += "Content-Length: " + std::to_string(body_.size()) + "\r\n";
    }
    // The server always closes after one reply, which is what lets a no_length body end at
    // connection close.
    head += "Connection: close\r\n\r\n";

    std::vector<Step> steps{{std::move(head), head_delay_}};
    // Cut the body at every piece, chunk and stall boundary; each cut may carry a pause.
    std::vector<std::size_t> cuts;
    for (std::size_t step : {piece_bytes_, chunk_bytes_}) {
        if (step == 0) continue;
        for (std::size_t at = step; at < body_.size(); at += step) cuts.push_back(at);
    }
    // A stall offset past the end of the body is ignored entirely.
    if (stall_at_ && *stall_at_ <= body_.size()) cuts.push_back(*stall_at_);
    // The body's end is always a cut, so the last piece is emitted even with no trickling or
    // chunking.
    cuts.push_back(body_.size());
    std::sort(cuts.begin(), cuts.end());
    // Duplicate offsets, e.g. a stall on a piece boundary, collapse to one cut so no empty piece
    // is written.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    std::size_t from = 0;
    milliseconds pending{0};
    // A stall at offset 0 pauses before the first body byte, after the head.
    if (stall_at_ && *stall_at_ == 0) pending = stall_pause_;
    for (std::size_t to : cuts) {
        // Skips a zero-length piece, which happens for an empty body whose only cut is 0.
        if (to == from) continue;
        std::string piece = body_.substr(from, to - from);
        // Each piece becomes one chunk; with chunked(3) a 7-byte body yields "3", "3" and "1"
        // chunks.
        if (chunk_bytes_ > 0) piece = hex(piece.size()) + "\r\n" + piece + "\r\n";
        steps.push_back({std::move(piece), pending});
        pending = milliseconds{0};
        // The pause is held over to the next step because a Step's pause is taken before its
        // bytes.
        if (stall_at_ && to == *stall_at_) pending += stall_pause_;
        if (piece_bytes_ > 0 && to < body_.size()) pending += gap_;
        from = to;
    }
    // The chunked terminator carries any pending pause, so a stall at the body's end delays the
    // final "0" chunk.
    if (chunk_bytes_ > 0) {
        steps.push_back({"0\r\n\r\n", pending});
    } else if (pending.count() > 0) {
        // For unchunked replies a pause left after the last piece becomes an empty write, keeping
        // the connection open that long before it closes.
        steps.push_back({"", pending});
    }
    return steps;
}

// One accepted connection, plain or TLS.
struct Connection {
    int fd = -1;
    SSL* ssl = nullptr;

    ssize_t send(const char* data, std::size_t n) const {
        if (ssl) {
            // SSL_write takes an int, so one call writes at most 1 GiB; send_all loops over the
            // rest.
            const int w = SSL_write(ssl, data, static_cast<int>(std::min<std::size_t>(n, 1 << 30)));
            return w > 0 ? w : -1;
        }
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
        return ::send(fd, data, n, MSG_NOSIGNAL);
    }
    ssize_t recv(char* buf, std::size_t n) const {
        if (ssl) {
            const int r = SSL_read(ssl, buf, static_cast<int>(n));
            // A clean close (0) and an error both map to -1, so callers treat both as end of
            // input.
            return r > 0 ? r : -1;
        }
        return ::recv(fd, buf, n, 0);
    }
};

struct CtxDeleter {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};

struct LoopbackServer::Impl {
    Handler handler;
    std::unique_ptr<SSL_CTX, CtxDeleter> tls;
    int listen_fd = -1;
    std::uint16_t port = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex mu;
    std::condition_variable wake;
    std::vector<ReceivedRequest> received;
    std::vector<std::thread> workers;
    std::thread acceptor;

    // Sleeps unless the server is being destroyed; false when it is.
    bool pause(milliseconds d) {
        std::unique_lock lock(mu);
        return !wake.wait_for(lock, d, [this] { return stopping.load(); });
    }

    // Keeps writing until every byte is out; a partial write is normal for sockets.
    static bool send_all(const Connection& c, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = c.send(bytes.data(), bytes.size());
            // Zero or negative means the peer went away or the write failed; the caller abandons
            // the rest of the script.
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    static std::optional<ReceivedRequest> read_request(const Connection& c) {
        std::string data;
        char buf[8192];
        std::size_t head_end = std::string::npos;
        while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
            // Checked before each read, so the head may exceed the limit by up to one buffer
            // before the request is dropped.
            if (data.size() > max_request_head) return std::nullopt;
            const ssize_t n = c.recv(buf, sizeof buf);
            if (n <= 0) return std::nullopt;
            data.append(buf, static_cast<std::size_t>(n));
        }
        ReceivedRequest req;
        std::string_view head(data.data(), head_end);
        const auto line_end = head.find("\r\n");
        const std::string_view request_line = head.substr(0, line_end);
        const auto sp1 = request_line.find(' ');
        const auto sp2 = request_line.find(' ', sp1 + 1);
        // A request line needs two spaces (method, target, version); anything else is dropped.
        if (sp1 == std::string_view::npos || sp2 == std::string_view::npos) return std::nullopt;
        req.method = std::string(request_line.substr(0, sp1));
        req.target = std::string(request_line.substr(sp1 + 1, sp2 - sp1 - 1));
        // A head with only a request line has no header lines to parse.
        std::string_view rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
        while (!rest.empty()) {
            const auto eol = rest.find("\r\n");
            const std::string_view line = rest.substr(0, eol);
            rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 2);
            const auto colon = line.find(':');
            // Lines without a colon are skipped rather than rejected.
            if (colon == std::string_view::npos) continue;
            req.headers.emplace_back(lower(std::string(line.substr(0, colon))), trim(line.substr(colon + 1)));
        }
        std::size_t length = 0;
        // A non-numeric Content-Length parses as 0, so the body is then taken as empty.
        if (auto cl = req.header("content-length")) length = std::strtoull(cl->c_str(), nullptr, 10);
        if (length > max_request_body) return std::nullopt;
        // Bytes read past the blank line already belong to the body.
        req.body = data.substr(head_end + 4);
        while (req.body.size() < length) {
            const ssize_t n = c.recv(buf, sizeof buf);
            if (n <= 0) return std::nullopt;
            req.body.append(buf, static_cast<std::size_t>(n));
        }
        // Drops anything received beyond the declared length, e.g. a pipelined next request.
        req.body.resize(std::min(req.body.size(), length));
        return req;
    }

    void serve(int fd) {
        // Each recv waits at most 5 seconds, so a silent client cannot hold a worker forever.
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        Connection c{fd, nullptr};
        if (tls) {
            c.ssl = SSL_new(tls.get());
            SSL_set_fd(c.ssl, fd);
            // A failed handshake ends the connection without recording a request.
            if (SSL_accept(c.ssl) != 1) {
                SSL_free(c.ssl);
                ::close(fd);
                return;
            }
        }
        if (auto req = read_request(c)) {
            {
                std::lock_guard lock(mu);
                // Recorded before the handler runs, so requests() sees it even if the reply is cut
                // short.
                received.push_back(*req);
            }
            for (const Reply::Step& step : handler(*req).script()) {
                // pause returns false once the server is being destroyed; the rest of the script
                // is dropped.
                if (step.pause.count() > 0 && !pause(step.pause)) break;
                if (!send_all(c, step.bytes)) break;
            }
        }
        // Shutting down the write side sends the end of the response while still letting the
        // client's remaining bytes be read.
        if (c.ssl) SSL_shutdown(c.ssl);
        ::shutdown(fd, SHUT_WR);
        // Let the client read to the end before the socket goes away.
        char sink[1024];
        // Drains the client for up to about 5 seconds in 20 ms polls, stopping at its close, an
        // error, or server destruction.
        for (int waited_ms = 0; !stopping && waited_ms < 5000; waited_ms += 20) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && ::recv(fd, sink, sizeof sink, 0) <= 0) break;
        }
        if (c.ssl) SSL_free(c.ssl);
        ::close(fd);
    }

    void start() {
        acceptor = std::thread([this] { accept_loop(); });
    }

    void accept_loop() {
        while (!stopping) {
            pollfd p{listen_fd, POLLIN, 0};
            // The 20 ms poll bounds how long the loop takes to notice stopping.
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept(listen_fd, nullptr, nullptr);
            if (fd < 0) continue;
            // The worker list is locked because the destructor reads it after the acceptor is
            // joined, and mu also serialises with the received list.
            std::lock_guard lock(mu);
            workers.emplace_back([this, fd] { serve(fd); });
        }
    }
};

// Delegates to the binding constructor, then adds TLS before the acceptor starts so no connection
// is served in plain text.
LoopbackServer::LoopbackServer(Handler handler, TlsIdentity identity) : LoopbackServer(std::move(handler), false) {
    // OpenSSL writes to the socket itself; a client that hangs up mid-handshake must not
    // end the test process with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // Certificate or key load failure aborts the test process after printing OpenSSL's error
    // queue.
    impl_->tls.reset(SSL_CTX_new(TLS_server_method()));
    if (!impl_->tls ||
        SSL_CTX_use_certificate_file(impl_->tls.get(), identity.certificate_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(impl_->tls.get(), identity.key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
        ERR_print_errors_fp(stderr);
        std::abort();
    }
    impl_->start();
}

LoopbackServer::LoopbackServer(Handler handler) : LoopbackServer(std::move(handler), false) { impl_->start(); }

// Binds and listens but does not start the acceptor; each public constructor calls start() once
// its own setup is done.
LoopbackServer::LoopbackServer(Handler handler, bool) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    impl_->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for a free port; getsockname below reads the one it chose.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    // Any failure of socket, bind, listen or getsockname aborts, since a test cannot run without
    // the server.
    if (impl_->listen_fd < 0 || ::bind(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(impl_->listen_fd, 64) != 0 ||
        ::getsockname(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("loopback server");
        std::abort();
    }
    impl_->port = ntohs(addr.sin_port);
}

LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(impl_->mu);
        // Set under mu so a worker waiting in pause cannot miss the change between checking and
        // sleeping.
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    // The acceptor is joined first so the worker list stops growing before it is walked.
    impl_->acceptor.join();
    // No new workers can start now; the list is stable.
    for (std::thread& t : impl_->workers) t.join();
    ::close(impl_->listen_fd);
}

std::uint16_t LoopbackServer::port() const { return impl_->port; }

// Uses the numeric loopback address; a TLS test that needs a host name builds its own URL from
// port().
std::string LoopbackServer::url(std::string_view path) const {
    return (impl_->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(impl_->port) + std::string(path);
}

std::vector<ReceivedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(impl_->mu);
    return impl_->received;
}

// Generates a P-256 key and a self-signed certificate valid from an hour ago to a day ahead, with
// the host as both common name and DNS subject alternative name, marked as a CA so it can serve as
// its own trust anchor.
TlsIdentity make_test_identity(const std::string& folder, const std::string& host) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (!key || !cert) std::abort();
    X509_set_version(cert, 2);
    // The current time as serial number gives successive certificates different serials.
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::time(nullptr)));
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1,
                               0);
    // Issuer equals subject, which makes the certificate self-issued.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject certificate are the same, so extensions like the key identifiers resolve
    // against itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    const std::string san = "DNS:" + host;
    for (auto [nid, value] :
         {std::pair{NID_subject_alt_name, san.c_str()}, std::pair{NID_basic_constraints, "critical,CA:TRUE"},
          std::pair{NID_key_usage, "critical,digitalSignature,keyCertSign"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        if (!ext) std::abort();
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Any failure in key generation, extension building, signing or writing aborts.
    if (X509_sign(cert, key, EVP_sha256()) == 0) std::abort();

    // Fixed file names: a second call with the same folder overwrites the previous identity.
    TlsIdentity id{folder + "/loopback-cert.pem", folder + "/loopback-key.pem"};
    FILE* c = std::fopen(id.certificate_file.c_str(), "wb");
    FILE* k = std::fopen(id.key_file.c_str(), "wb");
    if (!c || !k || !PEM_write_X509(c, cert) || !PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr))
        std::abort();
    std::fclose(c);
    std::fclose(k);
    X509_free(cert);
    EVP_PKEY_free(key);
    return id;
}

}  // namespace vantrel::http::testing
