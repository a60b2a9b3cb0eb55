#include "ai/notion.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ai/keys.h"
#include "platform/http/testing/loopback_server.h"

namespace vantrel::ai {
namespace {

using http::testing::LoopbackServer;
using http::testing::ReceivedRequest;
using http::testing::Reply;

Json block(const std::string& id, bool has_children = false) {
    return Json{{"object", "block"}, {"id", id}, {"has_children", has_children}, {"type", "paragraph"}};
}

// id:depth of each block, in output order.
std::string outline(const BlockWalk& walk) {
    std::string out;
    for (const Json& b : walk.blocks) {
        if (!out.empty()) out += " ";
        out += b["id"].get<std::string>() + ":" + std::to_string(b["corvella_depth"].get<int>());
    }
    return out;
}

TEST(NotionBodies, Search) {
    const std::string base = R"({"page_size":100,"sort":{"direction":"descending","timestamp":"last_edited_time"})";
    EXPECT_EQ(search_body(std::nullopt), base + "}");
    EXPECT_EQ(search_body(std::string("")), base + "}");
    EXPECT_EQ(search_body(std::string(" \t ")), base + "}");
    EXPECT_EQ(search_body(std::string("  road map ")), base + R"(,"query":"road map"})");
}

TEST(NotionIds, Rule) {
    for (std::string ok : {"59833787-2cf9-4fdf-8782-e53db20768a5", "598337872cf94fdf8782e53db20768a5", "a", "-"})
        EXPECT_TRUE(valid_notion_id(ok)) << ok;
    for (std::string bad : {"", "a_b", "a/b", "../x", "a b", "a?b", "ä", "a%2F"})
        EXPECT_FALSE(valid_notion_id(bad)) << bad;
}

TEST(NotionWalk, DocumentOrderWithDepths) {
    std::map<std::string, std::vector<Json>> tree = {
        {"page", {block("A", true), block("B"), block("C", true)}},
        {"A", {block("A1", true), block("A2")}},
        {"A1", {block("A1a")}},
        {"C", {block("C1")}},
    };
    std::vector<std::string> fetched;
    auto walk = walk_blocks("page", [&](const std::string& id) -> Result<std::vector<Json>> {
        fetched.push_back(id);
        return tree[id];
    });
    ASSERT_TRUE(walk);
    EXPECT_EQ(outline(*walk), "A:0 A1:1 A1a:2 A2:1 B:0 C:0 C1:1");
    EXPECT_FALSE(walk->truncated);
    EXPECT_EQ(fetched, (std::vector<std::string>{"page", "A", "A1", "C"}));
}

TEST(NotionWalk, EmptyPage) {
    auto walk = walk_blocks("p", [](const std::string&) -> Result<std::vector<Json>> { return std::vector<Json>{}; });
    ASSERT_TRUE(walk);
    EXPECT_TRUE(walk->blocks.empty());
    EXPECT_FALSE(walk->truncated);
}

TEST(NotionWalk, BlockCap) {
    for (auto [count, kept, truncated] : {std::tuple{1500, 1500, false}, {1501, 1500, true}, {1499, 1499, false}}) {
        std::vector<Json> flat;
        for (int i = 0; i < count; ++i) flat.push_back(block("b" + std::to_string(i)));
        auto walk = walk_blocks("p", [&](const std::string&) -> Result<std::vector<Json>> { return flat; });
        ASSERT_TRUE(walk);
        EXPECT_EQ(walk->blocks.size(), static_cast<std::size_t>(kept)) << count;
        EXPECT_EQ(walk->truncated, truncated) << count;
        EXPECT_EQ(walk->blocks.back()["id"], "b" + std::to_string(kept - 1));
    }
}

TEST(NotionWalk, CapCountsNestedBlocksToo) {
    // 1000 top-level blocks, the first with 600 children: 1500 are output in document order.
    std::vector<Json> top, nested;
    top.push_back(block("t0", true));
    for (int i = 1; i < 1000; ++i) top.push_back(block("t" + std::to_string(i)));
    for (int i = 0; i < 600; ++i) nested.push_back(block("n" + std::to_string(i)));
    auto walk =
        walk_blocks("p", [&](const std::string& id) -> Result<std::vector<Json>> { return id == "p" ? top : nested; });
    ASSERT_TRUE(walk);
    EXPECT_TRUE(walk->truncated);
    ASSERT_EQ(walk->blocks.size(), 1500u);
    EXPECT_EQ(walk->blocks[600]["id"], "n599");
    EXPECT_EQ(walk->blocks[601]["id"], "t1");
    EXPECT_EQ(walk->blocks.back()["id"], "t899");
}

TEST(NotionWalk, DepthLimit) {
    // A chain: every block has one child. Children of level-11 blocks are fetched (level 12);
    // level-12 blocks are returned but not opened.
    std::vector<std::string> fetched;
    auto walk = walk_blocks("page", [&](const std::string& id) -> Result<std::vector<Json>> {
        fetched.push_back(id);
        const int next = id == "page" ? 0 : std::stoi(id.substr(1)) + 1;
        return std::vector<Json>{block("L" + std::to_string(next), true)};
    });
    ASSERT_TRUE(walk);
    ASSERT_EQ(walk->blocks.size(), 13u);
    EXPECT_EQ(walk->blocks.back()["id"], "L12");
    EXPECT_EQ(walk->blocks.back()["corvella_depth"], 12);
    EXPECT_EQ(fetched.back(), "L11");
    EXPECT_EQ(fetched.size(), 13u);
}

TEST(NotionWalk, WhatIsNotFollowed) {
    std::vector<std::string> fetched;
    std::vector<Json> top = {block("../../pages/x", true), Json{{"id", 5}, {"has_children", true}},
                             Json{{"id", ""}, {"has_children", true}}, Json{{"id", "ok"}, {"has_children", "true"}},
                             block("no-kids", false)};
    auto walk = walk_blocks("p", [&](const std::string& id) -> Result<std::vector<Json>> {
        fetched.push_back(id);
        return id == "p" ? top : std::vector<Json>{};
    });
    ASSERT_TRUE(walk);
    EXPECT_EQ(walk->blocks.size(), 5u);
    EXPECT_EQ(fetched, std::vector<std::string>{"p"});
}

TEST(NotionWalk, AFailedFetchEndsTheWalk) {
    auto walk = walk_blocks("p", [&](const std::string& id) -> Result<std::vector<Json>> {
        if (id == "p") return std::vector<Json>{block("a"), block("b", true), block("c")};
        return error("Notion blocks could not be read.");
    });
    ASSERT_FALSE(walk);
    EXPECT_EQ(walk.error(), "Notion blocks could not be read.");
}

// A loopback Notion speaking search, pages and block children with cursors.
class NotionOverHttp : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store_.store(kIntegrationService, "notion", "secret_tok")); }

    static Reply json(int status, const Json& body) {
        return Reply(status).header("Content-Type", "application/json").body(body.dump());
    }

    // Children of "big": 1200 blocks in pages of 100 with cursors "c100", "c200", ...
    static Reply children_page(const std::string& target) {
        std::size_t start = 0;
        if (auto at = target.find("&start_cursor="); at != std::string::npos)
            start = std::stoul(target.substr(at + 15));
        Json results = Json::array();
        for (std::size_t i = start; i < start + 100 && i < 1200; ++i) results.push_back(block("k" + std::to_string(i)));
        const bool more = start + 100 < 1200;
        return json(200, Json{{"object", "list"},
                              {"results", results},
                              {"has_more", more},
                              {"next_cursor", more ? Json("c" + std::to_string(start + 100)) : Json(nullptr)}});
    }

    Reply handle(const ReceivedRequest& r) {
        const std::string& t = r.target;
        if (t == "/v1/search") {
            if (r.body.find("broken") != std::string::npos) return Reply(200).body("<html>");
            if (r.body.find("denied") != std::string::npos)
                return json(400, Json{{"object", "error"}, {"message", "body failed validation"}});
            if (r.body.find("nomsg") != std::string::npos) return json(500, Json{{"object", "error"}});
            return json(200, Json{{"object", "list"},
                                  {"results", Json::array({Json{{"object", "page"}, {"id", "p1"}}})},
                                  {"has_more", false}});
        }
        if (t == "/v1/pages/p-1") return json(200, Json{{"object", "page"}, {"id", "p-1"}});
        if (t == "/v1/pages/big") return json(200, Json{{"object", "page"}, {"id", "big"}});
        if (t == "/v1/pages/bad-children") return json(200, Json{{"object", "page"}});
        if (t == "/v1/pages/gone") return json(404, Json{{"object", "error"}, {"message", "Could not find page"}});
        if (t == "/v1/blocks/p-1/children?page_size=100")
            return json(
                200,
                Json{{"results", {block("t1", true), block("t2")}}, {"has_more", true}, {"next_cursor", "cur/+1"}});
        if (t == "/v1/blocks/p-1/children?page_size=100&start_cursor=cur%2F%2B1")
            return json(200, Json{{"results", {block("t3")}}, {"has_more", false}, {"next_cursor", nullptr}});
        if (t == "/v1/blocks/t1/children?page_size=100")
            return json(200, Json{{"results", {block("t1a")}}, {"has_more", false}});
        if (t.rfind("/v1/blocks/big/children?page_size=100", 0) == 0) return children_page(t);
        if (t == "/v1/blocks/bad-children/children?page_size=100")
            return json(400, Json{{"object", "error"}, {"message", "start_cursor is invalid"}});
        return json(404, Json{{"message", "unexpected " + t}});
    }

    std::string page(const std::string& id) {
        auto r = notion_page(*client_, store_, server_.url("/v1"), id);
        return r ? r->dump() : "error: " + r.error();
    }
    std::string search(std::optional<std::string> q) {
        auto r = notion_search(*client_, store_, server_.url("/v1"), q);
        return r ? r->dump() : "error: " + r.error();
    }

    secrets::MemoryCredentialStore store_;
    std::unique_ptr<http::Client> client_ = http::make_curl_client();
    LoopbackServer server_{[this](const ReceivedRequest& r) { return handle(r); }};
};

TEST_F(NotionOverHttp, Search) {
    EXPECT_EQ(search(std::nullopt), R"({"object":"list","results":[{"object":"page","id":"p1"}],"has_more":false})");
    EXPECT_EQ(search(std::string(" plans ")),
              R"({"object":"list","results":[{"object":"page","id":"p1"}],"has_more":false})");
    EXPECT_EQ(search(std::string("denied")), "error: body failed validation");
    EXPECT_EQ(search(std::string("nomsg")), "error: Notion rejected the request.");
    EXPECT_EQ(search(std::string("broken")),
              "error: The response body could not be decoded as JSON (stopped at byte 1).");
    const auto received = server_.requests();
    ASSERT_EQ(received.size(), 5u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].body,
              R"({"page_size":100,"sort":{"direction":"descending","timestamp":"last_edited_time"}})");
    EXPECT_EQ(received[1].body,
              R"({"page_size":100,"sort":{"direction":"descending","timestamp":"last_edited_time"},"query":"plans"})");
    EXPECT_EQ(received[0].header("authorization"), "Bearer secret_tok");
    EXPECT_EQ(received[0].header("notion-version"), "2022-06-28");
    EXPECT_EQ(received[0].header("content-type"), "application/json");
}

TEST_F(NotionOverHttp, PageWithNestedBlocksAndCursors) {
    EXPECT_EQ(
        page("  p-1 "),
        R"({"page":{"object":"page","id":"p-1"},"blocks":[)"
        R"({"object":"block","id":"t1","has_children":true,"type":"paragraph","corvella_depth":0},)"
        R"({"object":"block","id":"t1a","has_children":false,"type":"paragraph","corvella_depth":1},)"
        R"({"object":"block","id":"t2","has_children":false,"type":"paragraph","corvella_depth":0},)"
        R"({"object":"block","id":"t3","has_children":false,"type":"paragraph","corvella_depth":0}],"truncated":false})");
    for (const auto& r : server_.requests()) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.header("authorization"), "Bearer secret_tok");
        EXPECT_EQ(r.header("notion-version"), "2022-06-28");
    }
}

TEST_F(NotionOverHttp, ChildrenStopAtAThousand) {
    auto r = notion_page(*client_, store_, server_.url("/v1"), "big");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["blocks"].size(), 1000u);
    EXPECT_EQ((*r)["blocks"][999]["id"], "k999");
    EXPECT_EQ((*r)["truncated"], false);
    EXPECT_EQ(server_.requests().size(), 11u);  // the page and ten pages of children
}

TEST_F(NotionOverHttp, Failures) {
    EXPECT_EQ(page("gone"), "error: Notion page is unavailable or not shared with this integration.");
    EXPECT_EQ(page("bad-children"), "error: start_cursor is invalid");
    for (std::string bad : {"", "   ", "a_b", "a/b", "p-1?x=1"})
        EXPECT_EQ(page(bad), "error: Invalid Notion page identifier.") << bad;
    EXPECT_EQ(server_.requests().size(), 3u);

    ASSERT_TRUE(store_.remove(kIntegrationService, "notion"));
    EXPECT_EQ(page("p-1"), "error: Connect a Notion integration first.");
    EXPECT_EQ(search(std::nullopt), "error: Connect a Notion integration first.");
    EXPECT_EQ(page("a/b"), "error: Invalid Notion page identifier.");  // checked before the token
    EXPECT_EQ(server_.requests().size(), 3u);
}

}  // namespace
}  // namespace vantrel::ai
