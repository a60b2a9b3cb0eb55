/*
 * Implements HostSet's hash table. insert() appends each new host's bytes to bytes_ and records a
 * packed slot; grow() enlarges the table before it passes three quarters full; contains() probes
 * linearly from the home slot chosen by the hash's top bits. A slot of 0 means empty, and a real
 * slot is never 0 because its length field is at least 1. Only HostSetBuilder inserts, so a built
 * set is only read.
 */
#include "shield/host_set.h"

#include <algorithm>
#include <cstring>

namespace vantrel::shield {

namespace {

constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;

// memcpy permits an unaligned 8-byte read.
inline std::uint64_t load8(const char* p) noexcept {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Folds high bits down and stirs them, so the top bits that home_of() uses depend on the whole
// input.
inline std::uint64_t mix(std::uint64_t h) noexcept {
    h ^= h >> 32;
    h *= kMul;
    h ^= h >> 29;
    return h;
}

}  // namespace

std::uint64_t HostSet::hash(std::string_view s) noexcept {
    // The length is folded into the seed, so "a" and "a\0" hash differently even though the tail
    // is zero-padded.
    std::uint64_t h = 0x243F6A8885A308D3ull ^ (s.size() * kMul);
    const char* p = s.data();
    std::size_t n = s.size();
    while (n >= 8) {
        h = (h ^ load8(p)) * kMul;
        h ^= h >> 31;
        p += 8;
        n -= 8;
    }
    if (n > 0) {
        std::uint64_t tail = 0;
        std::memcpy(&tail, p, n);
        h = (h ^ tail) * kMul;
    }
    return mix(h);
}

bool HostSet::contains(std::string_view host) const noexcept {
    // Besides rejecting unstorable lengths, the empty-table check means home_of() never runs while
    // bits_ is 0.
    if (slots_.empty() || host.empty() || host.size() > 255) return false;
    const std::uint64_t h = hash(host);
    const std::uint64_t tag = (h >> 40) << 40;
    // Tag and length are compared in one step, and the bytes are compared only on a match.
    const std::uint64_t want = tag | (std::uint64_t(host.size()) << 32);
    const std::size_t mask = slots_.size() - 1;
    // The probe always reaches an empty slot because the table is never more than three quarters
    // full.
    for (std::size_t i = home_of(h);; i = (i + 1) & mask) {
        const std::uint64_t slot = slots_[i];
        if (slot == kEmpty) return false;
        if ((slot & ~std::uint64_t{0xFFFFFFFF}) == want &&
            std::memcmp(bytes_.data() + std::uint32_t(slot), host.data(), host.size()) == 0)
            return true;
    }
}

// Slots are found by the hash's top bits, which the slot's tag keeps: growing moves every
// slot without reading its bytes again, up to 2^24 slots.
std::size_t HostSet::home_of(std::uint64_t h) const noexcept { return std::size_t(h >> (64 - bits_)); }

void HostSet::grow() {
    std::vector<std::uint64_t> old = std::move(slots_);
    // The first growth makes 1024 slots, and each later growth doubles the table.
    bits_ = old.empty() ? 10 : bits_ + 1;
    slots_.assign(std::size_t{1} << bits_, kEmpty);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint64_t slot : old) {
        if (slot == kEmpty) continue;
        // Up to 24 bits the slot's top 24 bits equal the hash's, and home_of() reads only the top
        // bits_ bits, so the slot itself serves as the hash. Beyond that the bytes are hashed
        // again.
        const std::uint64_t h =
            bits_ <= 24 ? slot : hash({bytes_.data() + std::uint32_t(slot), std::size_t((slot >> 32) & 0xFF)});
        std::size_t i = home_of(h);
        while (slots_[i] != kEmpty) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

bool HostSet::insert(std::string_view host) {
    if (host.empty() || host.size() > 255) return false;
    // With 1024 slots, inserting at count_ 768 gives 769 * 4 > 3072 and grows first, so at most
    // 768 slots are used. An empty table always grows.
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();  // at most three quarters full
    const std::uint64_t h = hash(host);
    const std::uint64_t want = ((h >> 40) << 40) | (std::uint64_t(host.size()) << 32);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = home_of(h);
    for (;; i = (i + 1) & mask) {
        const std::uint64_t slot = slots_[i];
        if (slot == kEmpty) break;
        if ((slot & ~std::uint64_t{0xFFFFFFFF}) == want &&
            std::memcmp(bytes_.data() + std::uint32_t(slot), host.data(), host.size()) == 0)
            return false;
    }
    // At the parser's caps, 150,000 hosts of at most 253 bytes, bytes_ stays near 38 MB, well
    // inside a 32-bit offset.
    const auto offset = static_cast<std::uint32_t>(bytes_.size());
    bytes_.append(host);
    slots_[i] = slot_of(offset, host.size(), h);
    ++count_;
    return true;
}

// The views point into bytes_ and last only as long as the set does.
std::vector<std::string_view> HostSet::sorted() const {
    std::vector<std::string_view> out;
    out.reserve(count_);
    for (std::uint64_t slot : slots_)
        if (slot != kEmpty) out.emplace_back(bytes_.data() + std::uint32_t(slot), (slot >> 32) & 0xFF);
    std::sort(out.begin(), out.end());
    return out;
}

std::size_t HostSet::memory_bytes() const noexcept {
    return bytes_.capacity() + slots_.capacity() * sizeof(std::uint64_t);
}

// Only the byte buffer is trimmed; the slot table keeps its power-of-two size.
HostSet HostSetBuilder::build() && {
    set_.bytes_.shrink_to_fit();
    return std::move(set_);
}

}  // namespace vantrel::shield
