/*
 * Computes SHA-256 through OpenSSL's EVP functions, called via pointers bound from libcrypto.so.3
 * on first use. lib() loads and binds once, and sha256_md() fetches the algorithm once. Sha256
 * owns one EVP context that is started in the constructor and fed by update(). digest() finalises
 * a copy of that context, so the running state can keep taking input. sha256_hex hashes in a
 * single call, sha256_file_hex streams a file through a Sha256, and any OpenSSL failure ends the
 * process.
 */
#include "platform/crypto/sha256.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include <openssl/evp.h>

#include "platform/dynamic_library.h"

namespace vantrel::crypto {
namespace {

// The what text completes the sentence, for example "start" gives "could not start a SHA-256
// digest".
[[noreturn]] void openssl_failed(const char* what) {
    std::fprintf(stderr, "OpenSSL could not %s a SHA-256 digest.\n", what);
    std::abort();
}

// libcrypto is loaded by the first digest, not with the program, which may make none: loaded
// with the program it costs every process over a MiB of relocated pages.
struct Libcrypto {
    EVP_MD* (*md_fetch)(OSSL_LIB_CTX*, const char*, const char*);
    EVP_MD_CTX* (*ctx_new)();
    void (*ctx_free)(EVP_MD_CTX*);
    int (*ctx_copy_ex)(EVP_MD_CTX*, const EVP_MD_CTX*);
    int (*digest_init_ex)(EVP_MD_CTX*, const EVP_MD*, ENGINE*);
    int (*digest_update)(EVP_MD_CTX*, const void*, size_t);
    int (*digest_final_ex)(EVP_MD_CTX*, unsigned char*, unsigned int*);
    int (*digest)(const void*, size_t, unsigned char*, unsigned int*, const EVP_MD*, ENGINE*);
};

const Libcrypto& lib() {
    // A function-local static is initialised once even under concurrent first calls, so the
    // library is loaded and bound once.
    static const Libcrypto loaded = [] {
        dynamic::Library lib("libcrypto.so.3");
        if (!lib.opened()) openssl_failed("load the library for");
        Libcrypto l{};
        lib.bind(l.md_fetch, "EVP_MD_fetch");
        lib.bind(l.ctx_new, "EVP_MD_CTX_new");
        lib.bind(l.ctx_free, "EVP_MD_CTX_free");
        lib.bind(l.ctx_copy_ex, "EVP_MD_CTX_copy_ex");
        lib.bind(l.digest_init_ex, "EVP_DigestInit_ex");
        lib.bind(l.digest_update, "EVP_DigestUpdate");
        lib.bind(l.digest_final_ex, "EVP_DigestFinal_ex");
        lib.bind(l.digest, "EVP_Digest");
        // Checked once after all the binds, so one missing symbol aborts before any pointer is
        // used.
        if (!lib.complete()) openssl_failed("find the functions for");
        return l;
    }();
    return loaded;
}

// Fetched once: an implicit fetch on every init costs more than hashing a short message.
const EVP_MD* sha256_md() {
    // A null result is kept and not retried, so every later call reaches the abort below.
    static EVP_MD* md = lib().md_fetch(nullptr, "SHA256", nullptr);
    if (md == nullptr) openssl_failed("provide");
    return md;
}

std::string system_text(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace

Sha256::Sha256() : ctx_(lib().ctx_new()) {
    if (ctx_ == nullptr || lib().digest_init_ex(ctx_, sha256_md(), nullptr) != 1) openssl_failed("start");
}

Sha256::~Sha256() {
    if (ctx_ != nullptr) lib().ctx_free(ctx_);
}

Sha256::Sha256(Sha256&& other) noexcept : ctx_(other.ctx_) { other.ctx_ = nullptr; }

Sha256& Sha256::operator=(Sha256&& other) noexcept {
    // Without this guard a self-move would free ctx_ and then keep the freed pointer.
    if (this != &other) {
        if (ctx_ != nullptr) lib().ctx_free(ctx_);
        ctx_ = other.ctx_;
        other.ctx_ = nullptr;
    }
    return *this;
}

void Sha256::update(const void* data, std::size_t size) {
    // Empty input returns before reaching OpenSSL, so a null pointer with size zero never reaches
    // EVP_DigestUpdate.
    if (size == 0) return;
    if (lib().digest_update(ctx_, data, size) != 1) openssl_failed("update");
}

Sha256::Digest Sha256::digest() const {
    // Finalising a copy leaves ctx_ open for more updates. The finished length must be exactly 32
    // bytes.
    EVP_MD_CTX* copy = lib().ctx_new();
    Digest out{};
    unsigned int len = 0;
    if (copy == nullptr || lib().ctx_copy_ex(copy, ctx_) != 1 || lib().digest_final_ex(copy, out.data(), &len) != 1 ||
        len != out.size()) {
        openssl_failed("finish");
    }
    lib().ctx_free(copy);
    return out;
}

std::string Sha256::hex() const {
    const Digest d = digest();
    return to_hex(d);
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
    // Each byte becomes two digits, high nibble first. For example, 0xA7 gives digits[10]='a' and
    // digits[7]='7', which is "a7".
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
    if (lib().digest(bytes.data(), bytes.size(), d.data(), &len, sha256_md(), nullptr) != 1) openssl_failed("compute");
    return to_hex(d);
}

std::string sha256_hex(std::span<const std::byte> bytes) {
    return sha256_hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor out of any program this process later execs.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return error(system_text(errno));
    Sha256 h;
    std::vector<char> block(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR) continue;
            // errno is saved first because close may overwrite it.
            const int err = errno;
            ::close(fd);
            return error(system_text(err));
        }
        // End of file. An empty file yields the digest of empty input.
        if (n == 0) break;
        h.update(block.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return h.hex();
}

}  // namespace vantrel::crypto
