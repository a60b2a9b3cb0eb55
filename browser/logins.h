#pragma once
// Saved logins: one user name and password per website host in the credential store,
// under the service "com.corvella.browser.login" with the host as the account. The
// website is always the host of the address the tab shows, never an argument. Nothing
// here returns a password to the front end or puts one into an error text.
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/config.h"

namespace vantrel::browser {

inline constexpr std::string_view kLoginService = config::kLoginSecretService;
inline constexpr std::string_view kNoWebsiteHost = "This page has no website host.";
inline constexpr std::string_view kInvalidWebsiteHost = "Invalid website host.";
inline constexpr std::string_view kLoginRequired = "Username and password are required.";
inline constexpr std::string_view kNoSavedLogin = "No saved login for this website.";
inline constexpr std::string_view kIncompleteLogin = "Saved login is incomplete.";
inline constexpr size_t kMaxWebsiteHostBytes = 253;

// The website host of an address: its host, ASCII lower-cased. Fails with the URL
// parser's text, or kNoWebsiteHost when the address has no host or an empty one.
Result<std::string> website_host(std::string_view address);

// The credential account of a host: trimmed and ASCII lower-cased, 1 to 253 bytes;
// otherwise kInvalidWebsiteHost.
Result<std::string> login_account(std::string_view host);

struct Login {
    std::string username;
    std::string password;
};

// The stored value: {"password":…,"username":…} in that order, the user name trimmed and
// the password exactly as given. kLoginRequired when the trimmed user name or the
// password is empty.
Result<std::string> encode_login(std::string_view username, std::string_view password);

// Reads a stored value. A value that is not JSON fails with the parser's description,
// without the part of it that quotes the value; anything but two non-empty strings
// fails with kIncompleteLogin.
Result<Login> decode_login(std::string_view stored);

}  // namespace vantrel::browser
