// libcurl backend of http::Client.
//
// libcurl is loaded by the first request (or global_init()), not with the program: with the TLS,
// LDAP, SSH and Kerberos libraries it brings it adds several MiB to every process and much of
// the dynamic linking at start-up, for a program that may send no request at all.
//
// Each send() owns one easy handle and drives it through its own multi handle, so that the
// loop wakes up in time for the per-read deadlines: the per-read style is checked in the
// transfer-info callback (and again by the loop, for wake-ups where curl does not call it).
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/dynamic_library.h"
#include "platform/http/delivery.h"
#include "platform/http/http.h"

namespace vantrel::http {
namespace {

using Clock = std::chrono::steady_clock;

// The entry points of libcurl this backend uses, bound when the library is loaded.
struct CurlLibrary {
    // Each field has the signature of the libcurl function of the same name; load_library() fills
    // them by name.
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
    CURLM* (*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM*);
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd*, unsigned int, int, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    const char* (*multi_strerror)(CURLMcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
};

// Written only inside global_init()'s call_once, before any reader, so no lock guards it.
CurlLibrary library_entry_points;  // filled once by load_library()

// Library never closes its handle, so the bound pointers stay valid after lib goes out of scope.
Status load_library() {
    dynamic::Library lib("libcurl.so.4");
    if (!lib.opened()) return error("The HTTP library could not be loaded: " + lib.why() + ".");
    CurlLibrary& l = library_entry_points;
    lib.bind(l.global_init, "curl_global_init");
    lib.bind(l.easy_init, "curl_easy_init");
    lib.bind(l.easy_cleanup, "curl_easy_cleanup");
    lib.bind(l.easy_setopt, "curl_easy_setopt");
    lib.bind(l.easy_getinfo, "curl_easy_getinfo");
    lib.bind(l.easy_strerror, "curl_easy_strerror");
    lib.bind(l.multi_init, "curl_multi_init");
    lib.bind(l.multi_cleanup, "curl_multi_cleanup");
    lib.bind(l.multi_add_handle, "curl_multi_add_handle");
    lib.bind(l.multi_remove_handle, "curl_multi_remove_handle");
    lib.bind(l.multi_perform, "curl_multi_perform");
    lib.bind(l.multi_poll, "curl_multi_poll");
    lib.bind(l.multi_info_read, "curl_multi_info_read");
    lib.bind(l.multi_strerror, "curl_multi_strerror");
    lib.bind(l.slist_append, "curl_slist_append");
    lib.bind(l.slist_free_all, "curl_slist_free_all");
    // Any entry point not found makes the whole table unusable, reported as a library too old.
    if (!lib.complete()) return error("The HTTP library is too old: libcurl 7.85 or later is needed.");
    return {};
}

// Only once global_init() has succeeded.
const CurlLibrary& curl() { return library_entry_points; }

constexpr long max_redirects = 10;
// Bound on the header block of one response.
constexpr std::size_t max_header_bytes = 256 * 1024;

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Besides leading and trailing blanks, trailing CR and LF are cut, since curl hands each header
// line with its line end.
std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The explicit length 3 puts NUL into the set; a plain literal would stop before it.
bool has_line_break(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The trailing return covers a value outside the enumerators.
const char* method_name(Method m) {
    switch (m) {
        case Method::get: return "GET";
        case Method::head: return "HEAD";
        case Method::post: return "POST";
        case Method::put: return "PUT";
        case Method::patch: return "PATCH";
        case Method::del: return "DELETE";
    }
    return "GET";
}

// The deleters call through the loaded table, so handles may exist only after global_init()
// succeeded.
struct EasyDeleter {
    void operator()(CURL* e) const { curl().easy_cleanup(e); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl().multi_cleanup(m); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl().slist_free_all(l); }
};

// State of one exchange, shared with curl's callbacks.
class Exchange {
public:
    Exchange(const Request& request, CURL* easy)
        : req_(request), easy_(easy), started_(Clock::now()), delivery_(request) {}

    // Header callback: collects the header block of each response; a new status line
    // (redirect hop, interim 1xx) starts a fresh block.
    std::size_t on_header(std::string_view raw) {
        touch();
        auto& headers = delivery_.response().headers;
        // Each status line, a redirect hop or a 1xx interim reply, discards the headers so far, so
        // only the final response's remain.
        if (raw.rfind("HTTP/", 0) == 0) {
            headers.clear();
            header_bytes_ = 0;
        }
        header_bytes_ += raw.size();
        // The count includes status lines and line ends; the byte past 262,144 fails the exchange.
        if (header_bytes_ > max_header_bytes) {
            delivery_.fail(
                error("The response headers are larger than " + std::to_string(max_header_bytes) + " bytes."));
            // Returning less than the given size makes curl abort the transfer; finish() then
            // reports the recorded failure rather than curl's write error.
            return 0;
        }
        if (raw.rfind("HTTP/", 0) == 0) return raw.size();
        const std::string_view line = trim_ows(raw);
        if (line.empty()) return raw.size();
        // A line starting with a blank, after at least one header, continues that header's value.
        if ((raw.front() == ' ' || raw.front() == '\t') && !headers.empty()) {
            headers.back().value += " ";  // obsolete line folding
            headers.back().value += line;
            return raw.size();
        }
        const auto colon = line.find(':');
        // Lines without a colon or with an empty name are skipped, not stored.
        if (colon == std::string_view::npos || colon == 0) return raw.size();
        headers.push_back(
            {ascii_lower(trim_ows(line.substr(0, colon))), std::string(trim_ows(line.substr(colon + 1)))});
        return raw.size();
    }

    // Write callback: the head goes out before the first byte, the cap is checked before a
    // byte reaches the body or the handler.
    std::size_t on_body(std::string_view chunk) {
        touch();
        // Status and length are read just before the first body byte so the head handler sees
        // them.
        if (!delivery_.head_delivered()) read_head_info();
        const Delivery::Flow flow = delivery_.body(chunk);
        // Touching again after the handler keeps a slow handler from being taken for a stalled
        // server.
        touch();  // time spent in the handler is not server silence
        if (flow == Delivery::Flow::done) stopped_ok_ = true;
        // done and failed both return 0, which aborts curl; stopped_ok_ lets finish() treat the
        // abort after truncation as success.
        return flow == Delivery::Flow::more ? chunk.size() : 0;
    }

    // Per-read deadlines; true once the exchange has timed out (and records why).
    bool expired(Clock::time_point now) {
        if (req_.timeout.style != Timeout::Style::per_read) return false;
        // Any recorded failure, not only a time-out, makes the progress callback abort the
        // transfer.
        if (delivery_.failure()) return true;
        const auto bound = req_.timeout.bound;
        const bool answered = any_byte_.load(std::memory_order_relaxed);
        // Until the first header or body byte the bound runs from the start, covering connect and
        // the wait for the response.
        const auto since = answered ? last_activity() : started_;
        // With a bound of 45,000 ms and the last chunk 44,999 ms ago this is not expired; one
        // millisecond later it is.
        if (now - since < bound) return false;
        const std::string ms = std::to_string(bound.count());
        delivery_.fail(error(answered ? "The request timed out: the response stalled for " + ms + " milliseconds."
                                      : "The request timed out: no response within " + ms + " milliseconds."));
        return true;
    }

    // How long the driving loop may sleep before a deadline needs checking.
    int poll_wait_ms(Clock::time_point now) const {
        // Whole-exchange time-outs are enforced by curl itself, so the loop only needs an upper
        // bound on its sleep.
        if (req_.timeout.style != Timeout::Style::per_read) return 1000;
        const auto since = any_byte_.load(std::memory_order_relaxed) ? last_activity() : started_;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(since + req_.timeout.bound - now).count();
        // left + 1 wakes the loop just after the deadline, not just before: 500 ms left gives 501,
        // a passed deadline gives 1, more than a second gives 1000.
        return static_cast<int>(std::clamp<long long>(left + 1, 1, 1000));
    }

    // Final step: the head (for body-less responses) and the outcome.
    Result<Response> finish(CURLcode rc, const char* errbuf) {
        // A delivery failure wins over rc, because aborting from a callback makes curl report its
        // own error, which would hide the real reason.
        if (delivery_.failure()) return *delivery_.failure();
        if (rc != CURLE_OK && !stopped_ok_)
            return error(errbuf[0] != '\0' ? std::string(errbuf) : curl().easy_strerror(rc));
        // For a response without body on_body never ran, so the head handler and the
        // announced-length cap are applied here.
        if (!delivery_.head_delivered()) {
            read_head_info();
            if (delivery_.head() == Delivery::Flow::failed) return *delivery_.failure();
        }
        return std::move(delivery_.response());
    }

private:
    void read_head_info() {
        Response& r = delivery_.response();
        long status = 0;
        curl().easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        r.status = static_cast<int>(status);
        curl_off_t length = -1;
        // curl reports -1 for an unknown length, which leaves content_length empty.
        if (curl().easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
            r.content_length = static_cast<std::uint64_t>(length);
        }
    }

    void touch() {
        // Kept as a tick count so it fits in a std::atomic of the clock's rep type.
        last_activity_ns_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        any_byte_.store(true, std::memory_order_relaxed);
    }

    Clock::time_point last_activity() const {
        return Clock::time_point(Clock::duration(last_activity_ns_.load(std::memory_order_relaxed)));
    }

    // Borrowed: the request and the easy handle belong to send(), which keeps both alive until
    // finish() returns.
    const Request& req_;
    CURL* easy_;
    const Clock::time_point started_;
    Delivery delivery_;
    // Written by the body and header callbacks, read by the deadline checks; all run on the
    // calling thread today, the atomics keep that an implementation detail of curl.
    std::atomic<Clock::rep> last_activity_ns_{0};
    std::atomic<bool> any_byte_{false};
    std::size_t header_bytes_ = 0;
    bool stopped_ok_ = false;  // stopped on purpose, with success (truncation)
};

// curl passes size * n bytes that are not NUL-terminated; user is the Exchange given as
// HEADERDATA.
extern "C" std::size_t header_cb(char* data, std::size_t size, std::size_t n, void* user) {
    return static_cast<Exchange*>(user)->on_header(std::string_view(data, size * n));
}

extern "C" std::size_t write_cb(char* data, std::size_t size, std::size_t n, void* user) {
    return static_cast<Exchange*>(user)->on_body(std::string_view(data, size * n));
}

// A non-zero return aborts the transfer; the four progress counts are not used.
extern "C" int xferinfo_cb(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Exchange*>(user)->expired(Clock::now()) ? 1 : 0;
}

// Loopback addresses never go through a proxy taken from the environment.
std::string no_proxy_list() {
    // Loopback names are always excluded; the environment's list is appended after them.
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* var : {"no_proxy", "NO_PROXY"}) {
        if (const char* v = std::getenv(var); v != nullptr && *v != '\0') {
            list += ",";
            list += v;
            // Only the first variable found set and non-empty is used, the lower-case name first.
            break;
        }
    }
    return list;
}

class CurlClient final : public Client {
public:
    Result<Response> send(const Request& req) override {
        // libcurl (and the TLS library under it) is set up by the first request, so a program that
        // sends none never touches it.
        TRY(global_init());
        // A CR, LF or NUL in these fields would split one header line into several, so they are
        // refused before any handle exists.
        if (has_line_break(req.user_agent) || has_line_break(req.bearer) || has_line_break(req.content_type)) {
            return error("A request header contains a line break.");
        }

        std::unique_ptr<CURL, EasyDeleter> easy(curl().easy_init());
        // multi is declared after easy, so it is destroyed first, after the easy handle has been
        // removed from it.
        std::unique_ptr<CURLM, MultiDeleter> multi(curl().multi_init());
        if (!easy || !multi) return error("The HTTP client could not be created.");
        CURL* e = easy.get();

        std::unique_ptr<curl_slist, SlistDeleter> headers;
        auto add_header = [&](const std::string& line) -> bool {
            curl_slist* l = curl().slist_append(headers.get(), line.c_str());
            if (l == nullptr) return false;
            // curl_slist_append returns the same head for a non-empty list; releasing first stops
            // reset() from freeing the list the new head still holds.
            headers.release();
            headers.reset(l);
            return true;
        };
        // An empty "Expect:" removes the Expect: 100-continue header curl would add to larger
        // bodies.
        bool headers_ok = add_header("Expect:");
        if (!req.bearer.empty()) headers_ok = headers_ok && add_header("Authorization: Bearer " + req.bearer);
        if (!req.content_type.empty()) headers_ok = headers_ok && add_header("Content-Type: " + req.content_type);
        for (const Header& h : req.headers) {
            if (h.name.empty() || has_line_break(h.name) || h.name.find(':') != std::string::npos ||
                has_line_break(h.value)) {
                return error("A request header contains a line break or a malformed name.");
            }
            // libcurl sends a header with an empty value only when written as "name;"; "name:"
            // would remove it instead.
            headers_ok = headers_ok && add_header(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
        }
        if (!headers_ok) return error("The HTTP client could not be created.");

        // ex lives in this frame and is the user pointer of all three callbacks, so it outlives
        // the transfer.
        Exchange ex(req, e);
        char errbuf[CURL_ERROR_SIZE];
        errbuf[0] = '\0';
        const std::string no_proxy = no_proxy_list();
        const bool follow = req.redirects == Redirects::follow && !req.has_secret();

        curl().easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
        curl().easy_setopt(e, CURLOPT_URL, req.url.c_str());
        // Both the first URL and every redirect target are limited to http and https.
        curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
        curl().easy_setopt(e, CURLOPT_MAXREDIRS, max_redirects);
        // Keeps curl from using signals for its time-outs, which matters when send() runs on
        // several threads.
        curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl().easy_setopt(e, CURLOPT_NOPROXY, no_proxy.c_str());
        curl().easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
        std::unique_ptr<curl_slist, SlistDeleter> resolve;
        for (const std::string& entry : req.resolve) {
            curl_slist* l = curl().slist_append(resolve.get(), entry.c_str());
            if (!l) return error("The HTTP request could not be prepared.");
            resolve.release();
            resolve.reset(l);
        }
        if (resolve) curl().easy_setopt(e, CURLOPT_RESOLVE, resolve.get());
        if (!req.ca_file.empty()) curl().easy_setopt(e, CURLOPT_CAINFO, req.ca_file.c_str());
        if (!req.user_agent.empty()) curl().easy_setopt(e, CURLOPT_USERAGENT, req.user_agent.c_str());

        // HEAD asks for no body; POST, or any method with a body, sends it with an explicit size
        // so bytes with NUL pass, and other methods override the verb name.
        if (req.method == Method::head) {
            curl().easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else if (req.method == Method::post || !req.body.empty()) {
            curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
            // curl points at req.body without copying it, which holds because req outlives the
            // transfer.
            curl().easy_setopt(e, CURLOPT_POSTFIELDS, req.body.data());
            if (req.method != Method::post) curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, method_name(req.method));
        } else if (req.method != Method::get) {
            curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, method_name(req.method));
        }

        // A bound of 0 or less is raised to 1 ms, since 0 means no time-out to curl.
        const long bound_ms = static_cast<long>(std::max<long long>(1, req.timeout.bound.count()));
        if (req.timeout.style == Timeout::Style::whole_exchange) {
            curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, bound_ms);
        } else {
            // In per-read style curl bounds only the connect; the rest is checked by
            // Exchange::expired().
            curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, bound_ms);
        }

        curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, header_cb);
        curl().easy_setopt(e, CURLOPT_HEADERDATA, &ex);
        curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, write_cb);
        curl().easy_setopt(e, CURLOPT_WRITEDATA, &ex);
        curl().easy_setopt(e, CURLOPT_XFERINFOFUNCTION, xferinfo_cb);
        curl().easy_setopt(e, CURLOPT_XFERINFODATA, &ex);
        // Without clearing NOPROGRESS curl never calls the xferinfo callback, and its deadline
        // checks would not run.
        curl().easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

        if (CURLMcode mc = curl().multi_add_handle(multi.get(), e); mc != CURLM_OK)
            return error(curl().multi_strerror(mc));
        CURLcode rc = CURLE_OK;
        bool done = false;
        while (!done) {
            int running = 0;
            // Errors after the add remove the easy handle before the deleters run.
            if (CURLMcode mc = curl().multi_perform(multi.get(), &running); mc != CURLM_OK) {
                curl().multi_remove_handle(multi.get(), e);
                return error(curl().multi_strerror(mc));
            }
            int queued = 0;
            // All queued messages are drained; with one handle the only DONE message is this
            // transfer's.
            while (CURLMsg* msg = curl().multi_info_read(multi.get(), &queued)) {
                if (msg->msg == CURLMSG_DONE) {
                    rc = msg->data.result;
                    done = true;
                }
            }
            if (done) break;
            // Leaving here keeps rc at CURLE_OK; finish() returns the time-out that expired()
            // recorded.
            if (ex.expired(Clock::now())) break;  // per-read deadline passed between callbacks
            // The poll returns early when curl's sockets are ready, so a wait never exceeds the
            // next deadline or one second.
            if (CURLMcode mc = curl().multi_poll(multi.get(), nullptr, 0, ex.poll_wait_ms(Clock::now()), nullptr);
                mc != CURLM_OK) {
                curl().multi_remove_handle(multi.get(), e);
                return error(curl().multi_strerror(mc));
            }
        }
        curl().multi_remove_handle(multi.get(), e);
        // Removing the handle first means no callback can run while the result is built.
        return ex.finish(rc, errbuf);
    }
};

}  // namespace

// The lambda loads libcurl and runs curl_global_init once per process; every later call returns
// the same outcome, so a failure is permanent.
Status global_init() {
    static std::once_flag once;
    static Status loaded;
    static CURLcode rc = CURLE_OK;
    std::call_once(once, [] {
        loaded = load_library();
        // curl_global_init runs only when every entry point was bound.
        if (loaded) rc = curl().global_init(CURL_GLOBAL_DEFAULT);
    });
    TRY(loaded);
    if (rc != CURLE_OK) return error(curl().easy_strerror(rc));
    return {};
}

// Names are stored lower-cased, so lowering the query gives a case-insensitive match; of
// duplicates the first wins.
std::optional<std::string_view> ResponseHead::header(std::string_view name) const {
    const std::string lower = ascii_lower(name);
    for (const Header& h : headers) {
        if (h.name == lower) return std::string_view(h.value);
    }
    return std::nullopt;
}

Request Request::get(std::string url) {
    Request r;
    r.url = std::move(url);
    return r;
}

Request Request::post_json(std::string url, std::string json) {
    Request r;
    r.method = Method::post;
    r.url = std::move(url);
    r.body = std::move(json);
    r.content_type = "application/json";
    return r;
}

// Each call returns a separate client with no state of its own.
std::unique_ptr<Client> make_curl_client() { return std::make_unique<CurlClient>(); }

}  // namespace vantrel::http
