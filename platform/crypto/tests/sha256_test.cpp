/*
 * Checks the SHA-256 code in three ways. First, NIST CAVP response files go through sha256_hex and
 * through a Sha256 object fed in one update. Second, a pseudo-random message is fed in uneven
 * pieces, with one digest read half-way, and must match the one-shot digest. Third,
 * sha256_file_hex must hash real files and report open failures as the system's errno text.
 */
#include "platform/crypto/sha256.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace vantrel::crypto {
namespace {

const std::filesystem::path data_dir = VANTREL_SHA256_TESTDATA;

struct Vector {
    std::size_t bits = 0;
    std::string message;  // raw bytes
    std::string digest;   // expected, lower-case hex
};

// Decodes two hex digits per byte; a trailing odd digit is dropped.
std::string from_hex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Reads the "Len = / Msg = / MD =" records of a CAVP response file.
std::vector<Vector> read_vectors(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<Vector> out;
    Vector v;
    std::string line;
    while (std::getline(in, line)) {
        // Strips the carriage return of CRLF files so the prefixes match and the stored digest has
        // no stray character.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("Len = ", 0) == 0) {
            v = Vector{};
            v.bits = std::stoul(line.substr(6));
        } else if (line.rfind("Msg = ", 0) == 0) {
            // Keeping bits / 8 bytes turns Len = 16 into two bytes and the one decoded "00" byte
            // of Len = 0 into an empty message.
            v.message = from_hex(line.substr(6)).substr(0, v.bits / 8);  // Len 0 is written as "00"
        } else if (line.rfind("MD = ", 0) == 0) {
            v.digest = line.substr(5);
            // A record is kept only when its MD line arrives, so a file cut short before MD adds
            // no half record.
            out.push_back(v);
        }
    }
    return out;
}

class NistVectors : public testing::TestWithParam<const char*> {};

TEST_P(NistVectors, OneShotAndIncrementalMatch) {
    const auto vectors = read_vectors(data_dir / GetParam());
    // A file that cannot be opened reads as zero vectors, so this bound turns missing data into a
    // failure instead of an empty pass.
    ASSERT_GE(vectors.size(), 64u) << "test data missing: " << (data_dir / GetParam());
    for (const Vector& v : vectors) {
        SCOPED_TRACE("Len = " + std::to_string(v.bits));
        EXPECT_EQ(sha256_hex(v.message), v.digest);
        Sha256 h;
        h.update(v.message);
        EXPECT_EQ(h.hex(), v.digest);
    }
}

INSTANTIATE_TEST_SUITE_P(Sha256, NistVectors, testing::Values("SHA256ShortMsg.rsp", "SHA256LongMsg.rsp"));

// Feeding in pieces of any size, with digests read part-way through, gives the one-shot digest.
TEST(Sha256Streaming, OddSizedChunksEqualOneShot) {
    // 300,007 bytes is not a multiple of the 64-byte block, so the last block is always partial.
    std::string message(300'007, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : message) {
        // A 32-bit xorshift step from a fixed seed, so every run hashes the same bytes.
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    const std::string expected = sha256_hex(message);

    // Piece sizes sit around the 55-, 56- and 64-byte points of SHA-256 padding and blocks, some
    // span several blocks or nearly the whole message; each list is repeated cyclically.
    const std::vector<std::vector<std::size_t>> patterns = {
        {1}, {3, 7, 11}, {55, 56, 57}, {63, 64, 65}, {127, 1, 129}, {4095, 4097}, {65'537}, {299'999, 13},
    };
    for (const auto& pattern : patterns) {
        SCOPED_TRACE("first piece " + std::to_string(pattern.front()) + " of " + std::to_string(pattern.size()));
        Sha256 h;
        std::size_t pos = 0;
        bool peeked = false;
        for (std::size_t i = 0; pos < message.size(); ++i) {
            // The last piece is clamped to what is left, e.g. pattern {299'999, 13} gives 299,999
            // then 8 bytes.
            const std::size_t n = std::min(pattern[i % pattern.size()], message.size() - pos);
            h.update(std::string_view(message).substr(pos, n));
            pos += n;
            // The single peek past the half-way mark checks that hex() neither ends nor disturbs
            // the running state.
            if (!peeked && pos >= message.size() / 2) {
                EXPECT_EQ(h.hex(), sha256_hex(std::string_view(message).substr(0, pos)));
                peeked = true;
            }
        }
        EXPECT_EQ(h.hex(), expected);
    }
}

TEST(Sha256File, DigestOrSystemText) {
    // The process id keeps concurrent runs from sharing one directory.
    const auto dir = std::filesystem::temp_directory_path() / ("vantrel-sha256-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const Vector big = read_vectors(data_dir / "SHA256LongMsg.rsp").back();
    {
        std::ofstream(dir / "long.bin", std::ios::binary) << big.message;
        std::ofstream(dir / "empty.bin", std::ios::binary);
    }
    struct Case {
        std::string name;
        std::filesystem::path path;
        std::string digest;  // expected on success
        int err;             // expected errno on failure, 0 on success
    };
    const std::vector<Case> cases = {
        {"long NIST message", dir / "long.bin", big.digest, 0},
        {"empty file", dir / "empty.bin", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", 0},
        {"missing file", dir / "absent.bin", "", ENOENT},
        {"a folder", dir, "", EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = sha256_file_hex(c.path);
        if (c.err == 0) {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(*r, c.digest);
        } else {
            ASSERT_FALSE(r.ok());
            // A failure carries the system's message text for the errno, not a numeric code.
            EXPECT_EQ(r.error(), std::error_code(c.err, std::generic_category()).message());
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vantrel::crypto
