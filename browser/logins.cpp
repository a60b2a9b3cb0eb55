#include "browser/logins.h"

#include <nlohmann/json.hpp>

#include "platform/text/text.h"
#include "platform/url/url.h"

namespace vantrel::browser {

Result<std::string> website_host(std::string_view address) {
    auto parsed = url::parse(address);
    TRY(parsed);
    const url::HostKind kind = parsed->host_record.kind;
    if (kind == url::HostKind::Null || kind == url::HostKind::Empty) return error(std::string(kNoWebsiteHost));
    std::string host = text::ascii_lower(parsed->hostname());
    if (host.empty()) return error(std::string(kNoWebsiteHost));
    return host;
}

Result<std::string> login_account(std::string_view host) {
    std::string account = text::ascii_lower(text::trim_white_space(host));
    if (account.empty() || account.size() > kMaxWebsiteHostBytes) return error(std::string(kInvalidWebsiteHost));
    return account;
}

Result<std::string> encode_login(std::string_view username, std::string_view password) {
    const std::string user = text::trim_white_space(username);
    if (user.empty() || password.empty()) return error(std::string(kLoginRequired));
    // Command arguments are always valid UTF-8 (they come out of the JSON reader); should a
    // caller pass anything else, refuse it rather than let the writer quote the bytes.
    if (!text::is_valid_utf8(user) || !text::is_valid_utf8(password)) return error(std::string(kLoginRequired));
    nlohmann::ordered_json value = nlohmann::ordered_json::object();
    value["password"] = password;
    value["username"] = user;
    return value.dump();
}

Result<Login> decode_login(std::string_view stored) {
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(stored);
    } catch (const nlohmann::json::exception& e) {
        // The parser quotes the characters it stopped at ("; last read: '…'"), which may be
        // part of the password: its description is kept up to there.
        std::string message = e.what();
        if (auto cut = message.find("; last read:"); cut != std::string::npos) message.resize(cut);
        if (!message.ends_with('.')) message += '.';
        return error(std::move(message));
    }
    if (!value.is_object()) return error(std::string(kIncompleteLogin));
    auto member = [&value](const char* name) -> const std::string* {
        auto it = value.find(name);
        if (it == value.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return nullptr;
        return &it->get_ref<const std::string&>();
    };
    const std::string* username = member("username");
    const std::string* password = member("password");
    if (!username || !password) return error(std::string(kIncompleteLogin));
    return Login{*username, *password};
}

}  // namespace vantrel::browser
