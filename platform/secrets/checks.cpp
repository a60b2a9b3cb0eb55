#include "platform/secrets/secrets.h"
#include "platform/text/text.h"

namespace vantrel::secrets {

namespace {

bool valid_name(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameBytes && name.find('\0') == std::string_view::npos &&
           text::is_valid_utf8(name);
}

}  // namespace

Status check_entry_name(std::string_view service, std::string_view account) {
    if (!valid_name(service)) return error("The credential service name is empty, too long or not valid text.");
    if (!valid_name(account)) return error("The credential account name is empty, too long or not valid text.");
    return {};
}

Status check_secret(std::string_view secret) {
    if (secret.size() > kMaxSecretBytes) return error("The secret is too long for the credential store.");
    return {};
}

}  // namespace vantrel::secrets
