#pragma once
// The set of listed hosts the request filter probes once per request. Built once from a
// parsed list and then only read: every host's bytes sit back to back in one buffer, and
// an open-addressing table of 8-byte slots (offset, length, hash tag) finds them, so a
// probe costs one hash, usually one slot and one comparison, and never allocates.
// At 150,000 hosts of the usual length the whole set takes about 5 MB.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::shield {

class HostSet {
public:
    HostSet() = default;

    // Exact match only: the same bytes, no suffix or case folding.
    bool contains(std::string_view host) const noexcept;
    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }

    // The hosts in ascending byte order (views into the set).
    std::vector<std::string_view> sorted() const;
    // Bytes held by the set's own buffers.
    std::size_t memory_bytes() const noexcept;

    static std::uint64_t hash(std::string_view s) noexcept;

private:
    friend class HostSetBuilder;
    static constexpr std::uint64_t kEmpty = 0;
    // Slot: bits 0-31 offset into bytes_, 32-39 length (1..255), 40-63 the hash's top 24 bits.
    static std::uint64_t slot_of(std::uint32_t offset, std::size_t length, std::uint64_t h) noexcept {
        return std::uint64_t{offset} | (std::uint64_t(length) << 32) | ((h >> 40) << 40);
    }
    bool insert(std::string_view host);
    void grow();
    std::size_t home_of(std::uint64_t h) const noexcept;

    std::string bytes_;
    std::vector<std::uint64_t> slots_;  // size a power of two, at most three quarters full
    std::size_t count_ = 0;
    unsigned bits_ = 0;  // slots_.size() == 1 << bits_
};

// Collects hosts (at most 255 bytes each; the parser caps them at 253) into a HostSet,
// dropping repeats as they arrive.
class HostSetBuilder {
public:
    // Returns false when the host was already there.
    bool add(std::string_view host) { return set_.insert(host); }
    std::size_t size() const noexcept { return set_.size(); }
    HostSet build() &&;

private:
    HostSet set_;
};

}  // namespace vantrel::shield
