#include "platform/crypto/sha256.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include <openssl/evp.h>

namespace vantrel::crypto {
namespace {

[[noreturn]] void openssl_failed(const char* what) {
    std::fprintf(stderr, "OpenSSL could not %s a SHA-256 digest.\n", what);
    std::abort();
}

// Fetched once: an implicit fetch on every init costs more than hashing a short message.
const EVP_MD* sha256_md() {
    static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (md == nullptr) openssl_failed("provide");
    return md;
}

std::string system_text(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    if (ctx_ == nullptr || EVP_DigestInit_ex(ctx_, sha256_md(), nullptr) != 1) openssl_failed("start");
}

Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

Sha256::Sha256(Sha256&& other) noexcept : ctx_(other.ctx_) { other.ctx_ = nullptr; }

Sha256& Sha256::operator=(Sha256&& other) noexcept {
    if (this != &other) {
        EVP_MD_CTX_free(ctx_);
        ctx_ = other.ctx_;
        other.ctx_ = nullptr;
    }
    return *this;
}

void Sha256::update(const void* data, std::size_t size) {
    if (size == 0) return;
    if (EVP_DigestUpdate(ctx_, data, size) != 1) openssl_failed("update");
}

Sha256::Digest Sha256::digest() const {
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    Digest out{};
    unsigned int len = 0;
    if (copy == nullptr || EVP_MD_CTX_copy_ex(copy, ctx_) != 1 || EVP_DigestFinal_ex(copy, out.data(), &len) != 1 ||
        len != out.size()) {
        openssl_failed("finish");
    }
    EVP_MD_CTX_free(copy);
    return out;
}

std::string Sha256::hex() const {
    const Digest d = digest();
    return to_hex(d);
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(bytes.size() * 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
    return out;
}

std::string sha256_hex(std::string_view bytes) {
    Sha256::Digest d{};
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), d.data(), &len, sha256_md(), nullptr) != 1) openssl_failed("compute");
    return to_hex(d);
}

std::string sha256_hex(std::span<const std::byte> bytes) {
    return sha256_hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return error(system_text(errno));
    Sha256 h;
    std::vector<char> block(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return error(system_text(err));
        }
        if (n == 0) break;
        h.update(block.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return h.hex();
}

}  // namespace vantrel::crypto
