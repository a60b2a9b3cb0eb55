/*
 * Talks to the Notion API with the stored integration token: a search, and a page read that also
 * gathers the page's blocks. notion_page checks the id and fetches the page. walk_blocks then
 * visits blocks depth-first in document order, calling fetch_block_children for each block with
 * children, within a depth limit and a total block limit. fetch_block_children follows pagination
 * cursors until the per-parent limit. notion_request sets the bearer, version header and timeout
 * on every request.
 */
#include "ai/notion.h"

#include "ai/keys.h"
#include "platform/text/text.h"
#include "platform/url/url.h"

namespace vantrel::ai {
namespace {

// Every Notion request: the token as a bearer (so redirects are never followed) and the
// API version.
http::Request notion_request(http::Request req, const std::string& token) {
    req.bearer = token;
    req.headers.push_back({"Notion-Version", std::string(kNotionVersion)});
    req.timeout = http::Timeout::whole_exchange(kNotionTimeout);
    return req;
}

// Uses the top-level "message" string of an error body, or the fallback when there is none.
std::string message_or(const Json& body, std::string_view fallback) {
    if (body.is_object()) {
        if (auto m = body.find("message"); m != body.end() && m->is_string()) return m->get<std::string>();
    }
    return std::string(fallback);
}

bool ok_status(int status) { return status >= 200 && status <= 299; }

}  // namespace

std::string search_body(const std::optional<std::string>& query) {
    Json body;
    // 100 results, newest edit first; notion_search sends only this one request and follows no
    // cursor.
    body["page_size"] = 100;
    body["sort"] = Json{{"direction", "descending"}, {"timestamp", "last_edited_time"}};
    if (query) {
        std::string trimmed = text::trim_white_space(*query);
        // A blank query sends no "query" member, the same as a null one.
        if (!trimmed.empty()) body["query"] = std::move(trimmed);
    }
    return body.dump();
}

// Only ASCII letters, digits and hyphens pass, so an id cannot add path segments, a query or
// percent escapes to a request address.
bool valid_notion_id(std::string_view id) {
    if (id.empty()) return false;
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
    }
    return true;
}

Result<BlockWalk> walk_blocks(const std::string& page_id, const ChildrenFetcher& fetch_children) {
    // The page's top-level blocks are at level 0; a failed fetch at any point ends the whole walk
    // with that error.
    auto top = fetch_children(page_id);
    TRY(top);
    struct Item {
        Json block;
        int level;
    };
    // The explicit stack gives depth-first preorder: a block, then all its descendants, then its
    // next sibling.
    std::vector<Item> stack;
    auto push_children = [&stack](std::vector<Json>& children, int level) {
        // Reverse order, so the first child is taken first.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({std::move(*it), level});
    };
    push_children(*top, 0);
    BlockWalk walk;
    while (!stack.empty()) {
        Item item = std::move(stack.back());
        stack.pop_back();
        // The limit is checked when a block is popped, so truncated is set only when a block
        // beyond kMaxPageBlocks was still waiting; a page with exactly that many blocks is not
        // marked.
        if (walk.blocks.size() >= kMaxPageBlocks) {
            walk.truncated = true;
            break;
        }
        Json& block = item.block;
        std::optional<std::string> child_parent;
        if (block.is_object()) {
            // Only object blocks get their level recorded; other entries are kept as they are.
            block[std::string(kDepthMember)] = item.level;
            auto has = block.find("has_children");
            auto id = block.find("id");
            // Ids go into the request path: only well-formed ones are followed.
            if (has != block.end() && has->is_boolean() && has->get<bool>() && item.level <= kDeepestFetchedLevel &&
                id != block.end() && id->is_string() && valid_notion_id(id->get_ref<const std::string&>())) {
                child_parent = id->get<std::string>();
            }
        }
        walk.blocks.push_back(std::move(block));
        // Children are fetched as soon as their parent is recorded and pushed on top, so they are
        // visited next.
        if (child_parent) {
            auto children = fetch_children(*child_parent);
            TRY(children);
            push_children(*children, item.level + 1);
        }
    }
    return walk;
}

Result<std::vector<Json>> fetch_block_children(http::Client& client, const std::string& api_base,
                                               const std::string& token, const std::string& block_id) {
    std::vector<Json> out;
    std::optional<std::string> cursor;
    while (true) {
        // block_id goes into the path unencoded; each caller passes only ids that passed
        // valid_notion_id.
        std::string address = api_base + "/blocks/" + block_id + "/children?page_size=100";
        // The cursor is opaque server text, so it is percent-encoded as a query component.
        if (cursor) address += "&start_cursor=" + url::percent_encode(*cursor, url::EncodeSet::Component);
        auto res = client.send(notion_request(http::Request::get(address), token));
        TRY(res);
        auto body = decode_json(res->body);
        TRY(body);
        // The body is decoded before the status is checked, so a non-JSON error response gives the
        // decoding error.
        if (!ok_status(res->status)) return error(message_or(*body, kBlocksUnreadable));
        // A body that is not an object ends the fetch with what was collected so far.
        if (!body->is_object()) return out;
        if (auto results = body->find("results"); results != body->end() && results->is_array()) {
            for (Json& r : *results) out.push_back(std::move(r));
        }
        auto more = body->find("has_more");
        auto next = body->find("next_cursor");
        // The per-parent limit is checked only between pages, so a fetch can return up to one page
        // of results beyond kChildrenPerParent.
        if (out.size() < kChildrenPerParent && more != body->end() && more->is_boolean() && more->get<bool>() &&
            next != body->end() && next->is_string()) {
            cursor = next->get<std::string>();
            continue;
        }
        return out;
    }
}

Result<Json> notion_search(http::Client& client, secrets::CredentialStore& store, const std::string& api_base,
                           const std::optional<std::string>& query) {
    auto token = read_notion_token(store);
    TRY(token);
    auto res = client.send(notion_request(http::Request::post_json(api_base + "/search", search_body(query)), *token));
    TRY(res);
    auto body = decode_json(res->body);
    TRY(body);
    if (!ok_status(res->status)) return error(message_or(*body, kSearchRejected));
    return std::move(*body);
}

Result<Json> notion_page(http::Client& client, secrets::CredentialStore& store, const std::string& api_base,
                         std::string_view page_id) {
    // The id is trimmed before validation, so surrounding spaces are tolerated.
    const std::string id = text::trim_white_space(page_id);
    if (!valid_notion_id(id)) return error(std::string(kInvalidPageId));
    auto token = read_notion_token(store);
    TRY(token);

    http::Request page_req = notion_request(http::Request::get(api_base + "/pages/" + id), *token);
    // A refused page is reported without reading its body.
    page_req.on_head = [](const http::ResponseHead& head) -> Status {
        if (!ok_status(head.status)) return error(std::string(kPageUnavailable));
        return {};
    };
    auto res = client.send(page_req);
    TRY(res);
    auto page = decode_json(res->body);
    TRY(page);

    auto walk = walk_blocks(
        id, [&](const std::string& block_id) { return fetch_block_children(client, api_base, *token, block_id); });
    TRY(walk);
    Json blocks = Json::array();
    for (Json& b : walk->blocks) blocks.push_back(std::move(b));
    // truncated tells the caller that the block list stops at kMaxPageBlocks.
    return Json{{"page", std::move(*page)}, {"blocks", std::move(blocks)}, {"truncated", walk->truncated}};
}

}  // namespace vantrel::ai
