/*
 * Tests the request-blocking pieces from the bottom up: mode normalisation, the built-in domain
 * table, reading a request's host, the pure should_block decision, the recent-host list, and
 * RequestFilter, which joins them to the shared ShieldState. A filter is built once per tab with a
 * first-party host; on every check it reads the tab's current mode and the loaded host set from
 * the state, and on a block it raises the tab's counter and remembers the host. Tests write modes
 * straight into the state so an existing filter sees the change.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/text/text.h"
#include "platform/url/url.h"
#include "shield/state.h"
#include "shield/commands.h"
#include "shield/filter.h"
#include "shield/host_list.h"

using namespace vantrel;
using namespace vantrel::shield;

namespace {

struct ModeCase {
    std::string_view in;
    std::string_view out;
};

// Matching is exact and case-sensitive with no trimming; anything else, the empty string included,
// becomes standard.
TEST(ShieldMode, OnlyTheExactWordsStrictAndOffSurviveNormalisation) {
    const ModeCase cases[] = {
        {"strict", "strict"},   {"off", "off"},       {"standard", "standard"}, {"", "standard"},
        {"STRICT", "standard"}, {"Off", "standard"},  {" strict", "standard"},  {"strict ", "standard"},
        {"none", "standard"},   {"offf", "standard"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalise_mode(c.in), c.out) << "mode '" << c.in << "'";
}

// Each entry must hold a dot, already be lower case, and match both alone and beneath a two-level
// subdomain prefix.
TEST(ShieldBuiltins, TwentyDomainsEachBlockedWithTheirSubdomains) {
    std::set<std::string_view> distinct;
    for (const auto& d : kBuiltinDomains) {
        distinct.insert(d.domain);
        EXPECT_NE(d.domain.find('.'), std::string_view::npos);
        EXPECT_EQ(d.domain, text::ascii_lower(d.domain));
        EXPECT_TRUE(builtin_match(d.domain));
        EXPECT_TRUE(builtin_match("a.b." + std::string(d.domain)));
    }
    EXPECT_EQ(distinct.size(), 20u);
    // The positions of a domain and of its own subdomain are pinned, as are the last five entries,
    // which all carry the mining category.
    EXPECT_EQ(kBuiltinDomains[4].domain, "facebook.net");
    EXPECT_EQ(kBuiltinDomains[5].domain, "connect.facebook.net");
    for (std::size_t i = 15; i < 20; ++i) EXPECT_EQ(kBuiltinDomains[i].category, Category::Mining);
}

struct HostCase {
    std::string_view url;
    std::string_view host;
};

// The fast reading of canonical addresses must agree with the URL parser everywhere.
TEST(ShieldRequestHost, AgreesWithTheUrlParsersHostSerialisation) {
    // The cases cover what a naive split gets wrong: user info, ports out of range, numeric IPv4
    // forms rewritten to dotted decimal, a dotted name whose last label is a hex number,
    // percent-encoded host bytes, internationalised names in their xn-- form, backslashes or a
    // missing slash after a special scheme, and schemes such as data or blob that carry no host.
    const HostCase cases[] = {
        {"https://www.example.com/a?b#c", "www.example.com"},
        {"https://cdn.example.com:8443/x", "cdn.example.com"},
        {"http://user:pw@tracker.example.net/p", "tracker.example.net"},
        {"https://example.com.", "example.com"},
        {"https://ads.doubleclick.net./x.js", "ads.doubleclick.net"},
        {"https://Listed.Example../", "listed.example"},
        {"http://1.2.3.4./", "1.2.3.4"},
        {"wss://socket.example.org/live", "socket.example.org"},
        {"https://News.Example.COM/", "news.example.com"},
        {"HTTPS://EXAMPLE.COM/", "example.com"},
        {"https://bücher.example/", "xn--bcher-kva.example"},
        {"https://xn--bcher-kva.example/", "xn--bcher-kva.example"},
        {"https://[::1]:9000/", "[::1]"},
        {"https://[2001:DB8::1]/", "[2001:db8::1]"},
        {"http://127.0.0.1:8080/", "127.0.0.1"},
        {"http://0x7f.1/", "127.0.0.1"},
        {"http://2130706433/", "127.0.0.1"},
        {"http://a.b.0x10/", ""},
        {"https://ex%41mple.com/", "example.com"},
        {"https://example.com:99999/", ""},
        {"https://example.com:65535/", "example.com"},
        {"https://example.com:65536/", ""},
        {"https://example.com:0000000000080/", "example.com"},
        {"https://example.com:/", "example.com"},
        {"https://exa mple.com/", ""},
        {"http:example.com/x", "example.com"},
        {"https:\\\\evil.example\\path", "evil.example"},
        {"data:text/html,<p>x</p>", ""},
        {"blob:https://example.com/7b2c", ""},
        {"about:blank", ""},
        {"file:///etc/hosts", ""},
        {"foo://Opaque.Host/x", "opaque.host"},
        {"", ""},
        {"not a url", ""},
    };
    for (const auto& c : cases) {
        std::string scratch;
        // Each case is checked twice, through request_host and through url::parse plus
        // comparable_host, so both must give the same lower-case host without final dot, or the
        // empty string when there is none.
        EXPECT_EQ(request_host(c.url, scratch), c.host) << c.url;
        auto parsed = url::parse(c.url);
        const std::string reference = parsed ? comparable_host(parsed->host_record.serialize()) : "";
        EXPECT_EQ(reference, c.host) << c.url << " (URL parser)";
    }
}

TEST(ShieldRequestHost, TellsAnAddressWithoutHostFromOneThatDoesNotParse) {
    std::string scratch;
    // read_request_host keeps apart what request_host folds into an empty string: an empty view
    // for a parsed address without host, nullopt for one that does not parse.
    EXPECT_EQ(read_request_host("data:text/plain,x", scratch), std::optional<std::string_view>(""));
    EXPECT_EQ(read_request_host("about:blank", scratch), std::optional<std::string_view>(""));
    for (std::string_view bad :
         {"https://exa mple.com/", "https://example.com:65536/", "http://a.b.0x10/", "not a url"})
        EXPECT_EQ(read_request_host(bad, scratch), std::nullopt) << bad;
}

TEST(ShieldRequestHost, CanonicalAddressesAreReadInPlace) {
    std::string scratch;
    const std::string_view url = "https://ads.example.com/pixel.gif";
    const std::string_view host = request_host(url, scratch);
    EXPECT_EQ(host, "ads.example.com");
    EXPECT_EQ(host.data(), url.data() + 8);
    EXPECT_TRUE(scratch.empty());
}

HostSet listed_set() { return parse_hosts("0.0.0.0 listed.example\n0.0.0.0 ads.listed-too.example\n"); }

struct DecisionCase {
    Mode mode;
    std::string_view first_party;
    std::string_view host;
    bool block;
};

// The list matches exact names only, while built-in domains match as suffixes on label boundaries,
// so a name that merely ends in the same letters, or begins with a built-in domain, does not
// match. Strict blocks any host that is neither the first party nor below it, its parent domain
// included, and every host when the first party is empty; an empty request host is never blocked,
// and off blocks nothing.
TEST(ShieldDecision, BlocksByBuiltinSuffixListedHostAndStrictOutsideHost) {
    const HostSet listed = listed_set();
    const DecisionCase cases[] = {
        // built-in domains, exact and by suffix, in the modes that block
        {Mode::Standard, "news.example", "doubleclick.net", true},
        {Mode::Standard, "news.example", "stats.g.doubleclick.net", true},
        {Mode::Strict, "news.example", "connect.facebook.net", true},
        {Mode::Standard, "news.example", "notdoubleclick.net", false},
        {Mode::Standard, "news.example", "doubleclick.net.example", false},
        {Mode::Standard, "doubleclick.net", "doubleclick.net", true},  // even as the first party
        // the host list matches exactly, never by suffix
        {Mode::Standard, "news.example", "listed.example", true},
        {Mode::Standard, "news.example", "sub.listed.example", false},
        {Mode::Standard, "news.example", "example", false},
        // strict: everything outside the first-party host and its subdomains
        {Mode::Strict, "news.example", "news.example", false},
        {Mode::Strict, "news.example", "img.news.example", false},
        {Mode::Strict, "news.example", "example", true},
        {Mode::Strict, "www.news.example", "news.example", true},  // the parent domain
        {Mode::Strict, "news.example", "othernews.example", true},
        {Mode::Strict, "news.example", "cdn.other.example", true},
        {Mode::Standard, "news.example", "cdn.other.example", false},
        {Mode::Strict, "", "cdn.other.example", true},
        // no host: first-party, never blocked
        {Mode::Strict, "news.example", "", false},
        {Mode::Standard, "news.example", "", false},
        // off: nothing
        {Mode::Off, "news.example", "doubleclick.net", false},
        {Mode::Off, "news.example", "listed.example", false},
        {Mode::Off, "news.example", "cdn.other.example", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(should_block(c.mode, c.first_party, c.host, &listed), c.block)
            << mode_name(c.mode) << " page " << c.first_party << " request " << c.host;
    // A null host set means no list is loaded, so a host found only in the list passes.
    EXPECT_FALSE(should_block(Mode::Standard, "news.example", "listed.example", nullptr));
}

// a, b, a leaves {b, a}: the repeat keeps its place. h0 to h24 push 27 names through a cap of 20,
// leaving h24 to h5, and a repeated h10 stays at index 14, ten places behind h24.
TEST(ShieldRecentHosts, NewestFirstAtMostTwentyRepeatsKeepTheirPlace) {
    std::deque<std::string> recent;
    remember_host(recent, "a.example");
    remember_host(recent, "b.example");
    remember_host(recent, "a.example");
    EXPECT_EQ(recent, (std::deque<std::string>{"b.example", "a.example"}));
    for (int i = 0; i < 25; ++i) remember_host(recent, "h" + std::to_string(i) + ".example");
    ASSERT_EQ(recent.size(), 20u);
    EXPECT_EQ(recent.front(), "h24.example");
    EXPECT_EQ(recent.back(), "h5.example");
    remember_host(recent, "h10.example");
    EXPECT_EQ(recent.front(), "h24.example");
    EXPECT_EQ(recent[14], "h10.example");
}

// Writes the mode straight into the table, bypassing set_mode, so no runtime script runs and the
// identifier is not validated.
void set_stored_mode(ShieldState& state, const std::string& tab, std::string_view mode) {
    (void)state.modes.with([&](ShieldModes& m) { m.set(tab, mode); });
}

TEST(ShieldRequestFilter, CountsAndRemembersBlocksAndFollowsTheCurrentMode) {
    ShieldState state;
    const std::string tab = "filter-tab-1";
    RequestFilter filter(state, tab, first_party_host("https://news.example/article"));
    EXPECT_EQ(filter.first_party(), "news.example");

    // With no stored mode the filter acts as standard, so the outside host below passes, as does a
    // data address with no host.
    EXPECT_TRUE(filter.check("https://pixel.doubleclick.net/a.gif"));  // no mode yet: standard
    EXPECT_FALSE(filter.check("https://cdn.other.example/lib.js"));
    EXPECT_FALSE(filter.check("data:image/png;base64,AAAA"));

    set_stored_mode(state, tab, "off");
    EXPECT_FALSE(filter.check("https://pixel.doubleclick.net/a.gif"));

    set_stored_mode(state, tab, "strict");
    EXPECT_TRUE(filter.check("https://cdn.other.example/lib.js"));
    EXPECT_FALSE(filter.check("https://img.news.example/1.png"));
    for (int i = 0; i < 29; ++i) EXPECT_TRUE(filter.check("https://pixel.doubleclick.net/b.gif?" + std::to_string(i)));

    auto status = read_status(state, tab);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->mode, "strict");
    // One block in standard, none while off, then the outside host and 29 repeats in strict make
    // 31; the outside host leads recent because the repeated host kept the place of its first
    // block.
    EXPECT_EQ(status->blocked, 31u);
    EXPECT_EQ(status->recent, (std::vector<std::string>{"cdn.other.example", "pixel.doubleclick.net"}));
}

TEST(ShieldRequestFilter, KeepsTheTwentyNewestDistinctHosts) {
    ShieldState state;
    const std::string tab = "filter-tab-2";
    set_stored_mode(state, tab, "strict");
    RequestFilter filter(state, tab, "news.example");
    // All 25 distinct outside hosts are counted, but recent keeps only the twenty newest.
    for (int i = 0; i < 25; ++i) EXPECT_TRUE(filter.check("https://h" + std::to_string(i) + ".example/"));
    auto status = read_status(state, tab);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->blocked, 25u);
    ASSERT_EQ(status->recent.size(), 20u);
    EXPECT_EQ(status->recent.front(), "h24.example");
    EXPECT_EQ(status->recent.back(), "h5.example");
}

// A final dot names the same host: it neither escapes the built-in table or the list nor
// makes the tab's own site an outside host.
TEST(ShieldRequestFilter, HostsWithAFinalDotAreTheSameHosts) {
    ShieldState state;
    ASSERT_TRUE(
        state.host_set.with([](ShieldHostSet& set) { set = std::make_shared<const HostSet>(listed_set()); }).ok());
    // The page host is reduced without its final dot, the same form request hosts are compared in.
    RequestFilter standard(state, "filter-tab-dot", first_party_host("https://news.example./"));
    EXPECT_EQ(standard.first_party(), "news.example");
    EXPECT_TRUE(standard.check("https://ads.doubleclick.net./x.js"));
    EXPECT_TRUE(standard.check("https://doubleclick.net../x.js"));
    EXPECT_TRUE(standard.check("https://listed.example./x.js"));
    EXPECT_TRUE(standard.check("https://LISTED.example./x.js"));
    EXPECT_FALSE(standard.check("https://cdn.other.example./x.js"));

    set_stored_mode(state, "filter-tab-dot-strict", "strict");
    RequestFilter strict(state, "filter-tab-dot-strict", "news.example");
    EXPECT_FALSE(strict.check("https://news.example./x.js"));
    EXPECT_FALSE(strict.check("https://img.news.example./x.js"));
    EXPECT_TRUE(strict.check("https://other.example./x.js"));
}

RequestFilter::EngineHost engine(std::string host) {
    // Builds an EngineHost that ignores the address and always yields the given host.
    return [host] { return host; };
}

// An address this side cannot read is refused in strict mode and judged by the engine's
// own reading of its host otherwise.
TEST(ShieldRequestFilter, AnUnreadableAddressFailsClosedInStrictMode) {
    ShieldState state;
    const std::string_view unreadable = "https://exa mple.com/x.js";
    set_stored_mode(state, "filter-tab-bad-strict", "strict");
    RequestFilter strict(state, "filter-tab-bad-strict", "news.example");
    // Strict blocks the address whether or not the engine offers a host, even one equal to the
    // first party; only the engine's host reaches recent, so the plain check is counted without
    // adding a name.
    EXPECT_TRUE(strict.check(unreadable));
    EXPECT_TRUE(strict.check(unreadable, engine("news.example")));
    auto status = read_status(state, "filter-tab-bad-strict");
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->blocked, 2u);
    EXPECT_EQ(status->recent, (std::vector<std::string>{"news.example"}));

    RequestFilter standard(state, "filter-tab-bad-standard", "news.example");
    // Outside strict the engine's host is lower-cased and loses its final dot before the built-in
    // table is consulted; with no engine host the address passes.
    EXPECT_TRUE(standard.check(unreadable, engine("Ads.DoubleClick.net.")));
    EXPECT_FALSE(standard.check(unreadable, engine("cdn.other.example")));
    EXPECT_FALSE(standard.check(unreadable));

    set_stored_mode(state, "filter-tab-bad-off", "off");
    EXPECT_FALSE(
        RequestFilter(state, "filter-tab-bad-off", "news.example").check(unreadable, engine("ads.doubleclick.net")));
}

TEST(ShieldRequestFilter, ChecksTheLoadedHostListExactly) {
    ShieldState state;
    ASSERT_TRUE(
        state.host_set.with([](ShieldHostSet& set) { set = std::make_shared<const HostSet>(listed_set()); }).ok());
    RequestFilter filter(state, "filter-tab-3", "news.example");
    EXPECT_TRUE(filter.check("https://listed.example/x.js"));
    EXPECT_FALSE(filter.check("https://www.listed.example/x.js"));
    (void)state.host_set.with([](ShieldHostSet& set) { set.reset(); });
    EXPECT_FALSE(filter.check("https://listed.example/x.js"));
}

}  // namespace
