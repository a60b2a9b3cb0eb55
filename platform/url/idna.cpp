// Domain to ASCII: ICU's UTS #46 processing with the options the URL standard
// asks for: nontransitional processing, CheckBidi and CheckJoiners on, no STD3
// rules. ICU always reports hyphen and DNS length findings; the URL standard turns
// CheckHyphens and VerifyDnsLength off, so those findings are ignored.
#include <unicode/uidna.h>

#include <string>

#include "platform/url/detail.h"

namespace vantrel::url {
namespace {

using detail::ascii_lower;
using detail::is_forbidden_host_code_point;

constexpr std::uint32_t kOptions =
    UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ;

// Findings of checks the URL standard does not make.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// One instance for the process: ICU's UTS #46 object is immutable and safe to share.
const UIDNA* uts46() {
    static const UIDNA* instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* idna = uidna_openUTS46(kOptions, &status);
        return U_SUCCESS(status) ? idna : nullptr;
    }();
    return instance;
}

// The first finding that fails the name, as one sentence.
std::string describe(std::uint32_t errors) {
    if (errors & UIDNA_ERROR_DISALLOWED) return "it contains a character that is not allowed";
    if (errors & (UIDNA_ERROR_PUNYCODE | UIDNA_ERROR_INVALID_ACE_LABEL)) return "it has an invalid Punycode label";
    if (errors & UIDNA_ERROR_LABEL_HAS_DOT) return "a label maps to text with a full stop";
    if (errors & UIDNA_ERROR_LEADING_COMBINING_MARK) return "a label starts with a combining mark";
    if (errors & UIDNA_ERROR_BIDI) return "it breaks the right-to-left label rules";
    if (errors & UIDNA_ERROR_CONTEXTJ) return "it has a joiner where none is allowed";
    return "it does not pass international domain name processing";
}

bool starts_with_xn(std::string_view label) {
    return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' && label[2] == '-' &&
           label[3] == '-';
}

// Forbidden domain code points: the forbidden host ones, C0 controls, "%" and DEL.
bool is_forbidden_domain_code_point(unsigned char c) {
    return c <= 0x1F || c == '%' || c == 0x7F || is_forbidden_host_code_point(c);
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
    // ASCII names without any "xn--" label only need lower-casing; this is also
    // what UTS #46 yields for them with STD3 rules off.
    bool fast = true;
    for (std::size_t i = 0; i < domain.size() && fast; ++i) {
        auto c = static_cast<unsigned char>(domain[i]);
        if (c >= 0x80 || c == 0) fast = false;
        if ((i == 0 || domain[i - 1] == '.') && starts_with_xn(domain.substr(i))) fast = false;
    }
    std::string result;
    if (fast) {
        result.assign(domain);
        for (char& c : result) c = ascii_lower(c);
    } else {
        if (domain.find('\0') != std::string_view::npos) {
            return error("The host contains a character that is not allowed in a domain name.");
        }
        const UIDNA* idna = uts46();
        if (!idna) return error("International domain names cannot be processed.");
        // Every input byte gives at most a few output bytes; a second pass takes the
        // exact size when ICU asks for more.
        result.resize(domain.size() * 4 + 64);
        for (int pass = 0; pass < 2; ++pass) {
            UErrorCode status = U_ZERO_ERROR;
            UIDNAInfo info = UIDNA_INFO_INITIALIZER;
            const int32_t length =
                uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), result.data(),
                                       static_cast<int32_t>(result.size()), &info, &status);
            if (status == U_BUFFER_OVERFLOW_ERROR && pass == 0) {
                result.resize(static_cast<std::size_t>(length));
                continue;
            }
            if (U_FAILURE(status)) return error("The domain name is not valid.");
            if (const std::uint32_t errors = info.errors & ~kIgnoredErrors; errors != 0) {
                return error("The domain name is not valid: " + describe(errors) + ".");
            }
            result.resize(static_cast<std::size_t>(length));
            break;
        }
    }
    if (result.empty()) return error("The host is empty.");
    for (char c : result) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
            return error("The host contains a character that is not allowed in a domain name.");
        }
    }
    return result;
}

}  // namespace vantrel::url
