/*
 * Builds the strings the shell gives the webview: the loader page's first address, the app origin
 * from scheme and host, and a content security policy. The policy is a fixed list of directives,
 * and only script-src and connect-src are computed on each call.
 */
#include "shell/config.h"

#include <array>
#include <utility>

namespace vantrel::config {

std::string first_address() { return "native-loader.html?v=" + std::string(kVersion); }

std::string app_origin() { return std::string(kAppScheme) + "://" + std::string(kAppHost); }

std::string content_security_policy(std::string_view script_nonce) {
    std::string script_src = "'self'";
    // An empty nonce adds no nonce source, so script-src is then just 'self'.
    if (!script_nonce.empty()) script_src += " 'nonce-" + std::string(script_nonce) + "'";
    const std::string connect_src = "'self' " + std::string(kDuckDuckGoApiOrigin) + " " + std::string(kVendorOrigin) +
                                    " http://127.0.0.1:* http://localhost:*";
    const std::array<std::pair<std::string_view, std::string>, 9> directives{{
        {"default-src", "'self'"},
        {"img-src", "'self' data: blob: https:"},
        {"media-src", "'self' data: blob: https:"},
        {"connect-src", connect_src},
        {"script-src", script_src},
        {"style-src", "'self' 'unsafe-inline'"},
        {"frame-src", "'self' https:"},
        {"object-src", "'none'"},
        {"base-uri", "'self'"},
    }};
    std::string out;
    // Directives are joined with "; " in array order, so "default-src 'self'" comes first and
    // nothing trails the last one.
    for (const auto& [name, sources] : directives) {
        if (!out.empty()) out += "; ";
        out += name;
        out += ' ';
        out += sources;
    }
    return out;
}

}  // namespace vantrel::config
