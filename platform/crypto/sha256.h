#pragma once
// SHA-256 (FIPS 180-4) over OpenSSL's EVP interface, fed incrementally.
//
//   crypto::Sha256 h;
//   h.update(chunk);            // as many times as needed
//   std::string hex = h.hex();  // 64 lower-case hexadecimal digits
//
// digest() and hex() leave the running state untouched, so a caller may read an
// intermediate digest and keep feeding. OpenSSL failing to provide SHA-256 at all is
// treated like an allocation failure (the process stops); it never shows up as a value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"

struct evp_md_ctx_st;

namespace vantrel::crypto {

class Sha256 {
public:
    static constexpr std::size_t digest_size = 32;
    using Digest = std::array<std::uint8_t, digest_size>;

    Sha256();
    ~Sha256();
    Sha256(Sha256&& other) noexcept;
    Sha256& operator=(Sha256&& other) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t size);
    void update(std::span<const std::byte> bytes) { update(bytes.data(), bytes.size()); }
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }

    // Digest of everything fed so far.
    Digest digest() const;
    // The same digest as 64 lower-case hexadecimal digits.
    std::string hex() const;

private:
    evp_md_ctx_st* ctx_ = nullptr;  // null only in a moved-from object
};

// Lower-case hexadecimal form of any byte string.
std::string to_hex(std::span<const std::uint8_t> bytes);

// One-shot digests, lower-case hex.
std::string sha256_hex(std::string_view bytes);
std::string sha256_hex(std::span<const std::byte> bytes);

// Digest of a file's contents, read in 64 KiB blocks. A file that cannot be opened or
// read fails with the system's own text (std::error_code::message()).
Result<std::string> sha256_file_hex(const std::filesystem::path& path);

}  // namespace vantrel::crypto
