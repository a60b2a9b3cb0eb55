#pragma once
// Notion: pages shared with the user's internal integration, searched and read with all
// their nested blocks in document order. Notion's own JSON is returned; each block gains
// its nesting depth in "corvella_depth".
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/common.h"
#include "platform/http/http.h"
#include "platform/secrets/secrets.h"

namespace vantrel::ai {

inline constexpr std::string_view kNotionVersion = "2022-06-28";
inline constexpr auto kNotionTimeout = std::chrono::milliseconds(20'000);
inline constexpr std::size_t kMaxPageBlocks = 1500;
inline constexpr int kDeepestFetchedLevel = 11;
inline constexpr std::size_t kChildrenPerParent = 1000;
inline constexpr std::string_view kDepthMember = "corvella_depth";

inline constexpr std::string_view kInvalidPageId = "Invalid Notion page identifier.";
inline constexpr std::string_view kPageUnavailable = "Notion page is unavailable or not shared with this integration.";
inline constexpr std::string_view kSearchRejected = "Notion rejected the request.";
inline constexpr std::string_view kBlocksUnreadable = "Notion blocks could not be read.";

// The search body: the 100 most recently edited objects, narrowed by the query when it is
// not blank (trimmed).
std::string search_body(const std::optional<std::string>& query);

// Page and block identifiers: non-empty, ASCII letters, digits and "-" only.
bool valid_notion_id(std::string_view id);

// The children of one block (or of the page), in order, or an error.
using ChildrenFetcher = std::function<Result<std::vector<Json>>(const std::string& block_id)>;

struct BlockWalk {
    std::vector<Json> blocks;  // document order, each with "corvella_depth"
    bool truncated = false;
};

// Depth-first over the page's blocks with an explicit stack: at most 1500 blocks, children
// fetched for blocks down to level 11. A fetch failure ends the walk with that error.
Result<BlockWalk> walk_blocks(const std::string& page_id, const ChildrenFetcher& fetch_children);

// One block's children over HTTP, page by page, until 1000 or more are collected.
Result<std::vector<Json>> fetch_block_children(http::Client& client, const std::string& api_base,
                                               const std::string& token, const std::string& block_id);

// browser_notion_search: Notion's response as received.
Result<Json> notion_search(http::Client& client, secrets::CredentialStore& store, const std::string& api_base,
                           const std::optional<std::string>& query);

// browser_notion_page: {"page", "blocks", "truncated"}.
Result<Json> notion_page(http::Client& client, secrets::CredentialStore& store, const std::string& api_base,
                         std::string_view page_id);

}  // namespace vantrel::ai
