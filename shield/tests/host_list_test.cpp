/*
 * Tests reading hosts files into a HostSet, writing a set back as stored text, and loading and
 * writing the list file on disk. parse_hosts turns text into a deduplicated set of lower-case
 * names; stored_text writes it in byte order so it reads back unchanged; reload_list puts a file's
 * hosts into the shared ShieldState and reports their count and the file time. The fixture gives
 * each test a folder of its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shield/state.h"
#include "shield/host_list.h"

using namespace vantrel;
using namespace vantrel::shield;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> hosts_of(std::string_view text) {
    const HostSet set = parse_hosts(text);
    std::vector<std::string> out;
    for (auto h : set.sorted()) out.emplace_back(h);
    return out;
}

struct ParseCase {
    std::string line;
    std::vector<std::string> hosts;
};

TEST(ShieldListParser, ReadsOneHostPerLineByTheHostsFormatRules) {
    // 249 letters plus .com make 253 bytes, the longest name accepted; one more letter is refused,
    // and the last case shows final dots go before the length is checked.
    const std::string long253 = std::string(249, 'a') + ".com";
    const std::string long254 = std::string(250, 'a') + ".com";
    // A line's first token is skipped when it is an address and taken as the host otherwise, later
    // tokens ignored; # ends the line even with no space before it. Names are lower-cased, lose
    // final dots and are dropped when no dot is left; U+00A0, U+3000 and U+2028 separate tokens,
    // U+200B does not.
    const ParseCase cases[] = {
        {"0.0.0.0 ads.example.com # tracker", {"ads.example.com"}},
        {"0.0.0.0 ads.example.com#tracker", {"ads.example.com"}},
        {"127.0.0.1 localhost", {}},
        {"::1 localhost", {}},
        {"::1 ip6-localhost", {}},
        {"fe80::1%lo0 localhost", {}},  // not an address, and no "." in the name
        {"255.255.255.255 broadcasthost", {}},
        {"0.0.0.0", {}},
        {"::", {}},
        {"0.0.0.0 Mixed.Example.COM.", {"mixed.example.com"}},
        {"0.0.0.0 trailing.example...", {"trailing.example"}},
        {"0.0.0.0 0.0.0.0", {"0.0.0.0"}},  // a dotted address as the name is a host
        {"0.0.0.0 192.168.1.1", {"192.168.1.1"}},
        {"plain.example.org", {"plain.example.org"}},
        {"Plain.Example.org extra tokens", {"plain.example.org"}},
        {"2001:db8::1 v6.example", {"v6.example"}},
        {"1.2.3 a.example", {"1.2.3"}},  // "1.2.3" is no address: it is the host
        {"   # indented comment", {}},
        {"\t\t0.0.0.0\tTabbed.example\t", {"tabbed.example"}},
        {"0.0.0.0 crlf.example\r", {"crlf.example"}},
        {"\u00a00.0.0.0\u3000nbsp.example\u2028", {"nbsp.example"}},
        {"0.0.0.0\u00a0joined.example", {"joined.example"}},
        {"0.0.0.0 host.example\u00a0more", {"host.example"}},
        {"0.0.0.0 zero\u200bwidth.example", {"zero\u200bwidth.example"}},  // U+200B is not white space
        {"0.0.0.0 .", {}},
        {"0.0.0.0 nodots", {}},
        {"0.0.0.0 LOCALHOST", {}},
        {"0.0.0.0 localhost.", {}},
        {"0.0.0.0 localhost.localdomain", {"localhost.localdomain"}},
        {"#0.0.0.0 commented.example", {}},
        {"", {}},
        {"0.0.0.0 " + long253, {long253}},
        {"0.0.0.0 " + long254, {}},
        {long253 + "...", {long253}},
    };
    for (const auto& c : cases) EXPECT_EQ(hosts_of(c.line), c.hosts) << "line: " << c.line;
}

TEST(ShieldListParser, RepeatsYieldOneHost) {
    // Spellings differing in case, final dot, line ending and leading address collapse to one
    // entry.
    EXPECT_EQ(hosts_of("0.0.0.0 a.example\n0.0.0.0 A.example.\r\na.example\n").size(), 1u);
}

TEST(ShieldListParser, StopsAfterOneHundredFiftyThousandAcceptedLinesRepeatsIncluded) {
    // The two repeat lines count toward the limit though they add one host, while the comment and
    // localhost lines do not, so 150,000 accepted lines end at h149997: 1 + 149,998 hosts.
    std::string text = "0.0.0.0 repeat.example\n0.0.0.0 repeat.example\n# comment\n0.0.0.0 localhost\n";
    for (int i = 0; i < 150'000; ++i) text += "0.0.0.0 h" + std::to_string(i) + ".example\n";
    const HostSet set = parse_hosts(text);
    // two accepted repeats, then 149,998 numbered hosts
    EXPECT_EQ(set.size(), 149'999u);
    EXPECT_TRUE(set.contains("h149997.example"));
    EXPECT_FALSE(set.contains("h149998.example"));
}

TEST(ShieldListParser, ReadsTheRealUnifiedHostsFile) {
    const fs::path path = fs::path(VANTREL_TESTDATA_DIR) / "hosts" / "unified-hosts-2020-07-14.txt";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const HostSet set = parse_hosts(text);
    // The file lists 57,463 hosts; its header adds two more that the rules accept:
    // "localhost.localdomain" and the dotted address "0.0.0.0".
    EXPECT_EQ(set.size(), 57'465u);
    EXPECT_TRUE(set.contains("localhost.localdomain"));
    EXPECT_TRUE(set.contains("0.0.0.0"));
    EXPECT_TRUE(set.contains("01mspmd5yalky8.com"));
    EXPECT_TRUE(set.contains("mc.webvisor.org"));   // "# End StevenBlack" after it
    EXPECT_TRUE(set.contains("www.bmmetrix.com"));  // "#[WebBug]..." after it
    EXPECT_FALSE(set.contains("localhost"));
    EXPECT_FALSE(set.contains("broadcasthost"));
    EXPECT_FALSE(set.contains("ip6-localhost"));
    // Every name kept must be free of blanks and # and hold a dot, whatever the file's layout.
    for (auto h : set.sorted()) {
        ASSERT_EQ(h.find_first_of(" \t#"), std::string_view::npos) << h;
        ASSERT_NE(h.find('.'), std::string_view::npos) << h;
    }
}

TEST(ShieldListWriter, SortedByBytesJoinedByLineFeedsWithoutAFinalOne) {
    EXPECT_EQ(stored_text(parse_hosts("")), "");
    EXPECT_EQ(stored_text(parse_hosts("b.example\n")), "b.example");
    // Byte order puts digits before letters and - before ., so a-b.example precedes a.example;
    // names are lower-cased before sorting.
    EXPECT_EQ(stored_text(parse_hosts("b.example\nB.example\na-b.example\na.example\nZ.example\n0.example\n")),
              "0.example\na-b.example\na.example\nb.example\nz.example");
    // The stored text reads back to the same set.
    const HostSet set = parse_hosts("x.example\n0.0.0.0 y.example # c\n");
    EXPECT_EQ(stored_text(parse_hosts(stored_text(set))), stored_text(set));
}

// A listed host that is itself an address would read back as a line holding only an
// address, which names nothing: it is stored in hosts form, and the lines stay in order.
TEST(ShieldListWriter, AddressEntriesReadBack) {
    const HostSet set =
        parse_hosts("0.0.0.0 10.0.0.1\n0.0.0.0 b.example\n0.0.0.0 ::ffff:1.2.3.4\n127.0.0.1 1.example\n");
    ASSERT_EQ(set.size(), 4u);
    const std::string stored = stored_text(set);
    EXPECT_EQ(stored, "0.0.0.0 10.0.0.1\n0.0.0.0 ::ffff:1.2.3.4\n1.example\nb.example");
    const HostSet again = parse_hosts(stored);
    EXPECT_EQ(again.size(), 4u);
    EXPECT_TRUE(again.contains("10.0.0.1"));
    EXPECT_TRUE(again.contains("::ffff:1.2.3.4"));
    EXPECT_EQ(stored_text(again), stored);
}

class ShieldListFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep parallel runs apart, and removing the folder first clears
        // what a failed run left.
        dir_ = fs::temp_directory_path() / ("shield-list-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void write(std::string_view bytes) {
        fs::create_directories(dir_);
        std::ofstream(file(), std::ios::binary) << bytes;
    }
    fs::path file() const { return dir_ / "browser-shield-hosts.txt"; }
    // A set never loaded, or reset to null, reads as zero.
    std::size_t loaded() {
        return *state_.host_set.with([](ShieldHostSet& s) { return s ? s->size() : 0; });
    }
    fs::path dir_;
    ShieldState state_;
};

TEST_F(ShieldListFile, AMissingFileReportsNothingAndEmptiesTheSet) {
    write("a.example\nb.example");
    // Loading two hosts first shows that a missing file then empties the set rather than keeping
    // the old one.
    ASSERT_EQ(reload_list(state_, file())->domains, 2u);
    fs::remove(file());
    auto status = reload_list(state_, file());
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->domains, 0u);
    EXPECT_EQ(status->updated_at, 0);
    EXPECT_EQ(loaded(), 0u);
    EXPECT_EQ(to_json(*status).dump(), R"({"domains":0,"updated_at":0,"source":"Grayfield unified hosts"})");
}

TEST_F(ShieldListFile, AHandEditedHostsFileIsReadAndItsTimeReported) {
    write("# mine\n0.0.0.0 one.example\ntwo.example # two\n127.0.0.1 localhost\n");
    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(5);
    auto status = reload_list(state_, file());
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->domains, 2u);
    EXPECT_EQ(loaded(), 2u);
    // updated_at is in milliseconds since the epoch, compared with a point five seconds before the
    // load.
    EXPECT_GT(status->updated_at,
              std::chrono::duration_cast<std::chrono::milliseconds>(before.time_since_epoch()).count());
}

TEST_F(ShieldListFile, ATextThatIsNotUtf8ReadsAsEmpty) {
    // The bad bytes sit on the last line, yet no host is kept: the whole text is rejected, while
    // its time is still reported.
    write("a.example\nb.example\n\xff\xfe.example\n");
    auto status = reload_list(state_, file());
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->domains, 0u);
    EXPECT_GT(status->updated_at, 0);
    EXPECT_EQ(loaded(), 0u);
}

TEST_F(ShieldListFile, WritingReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    ASSERT_TRUE(write_file_atomically(file(), "a.example\nb.example").ok());  // creates the folder
    ASSERT_TRUE(write_file_atomically(file(), "c.example").ok());
    std::ifstream in(file(), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "c.example");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(ShieldListFile, AFolderThatCannotBeCreatedGivesTheSystemsText) {
    // Writing this empty file creates the folder, so a plain file sits where the target path needs
    // a folder, and the system's error text is returned unchanged.
    write("");
    auto st = write_file_atomically(file() / "sub" / "list.txt", "a.example");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), "Not a directory");
}

}  // namespace
