/*
 * Compares sha256 with known digests in hexadecimal, using input lengths that lead to different
 * padding.
 */
#include "digest.h"

#include <gtest/gtest.h>

#include <string>

namespace halgen {
namespace {

std::string hex(const Digest& d) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : d) {
        // High half first: the byte 0xe3 becomes "e3".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(Sha256, KnownVectorsAcrossPaddingBoundaries) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // An input of 64 bytes fills one block exactly, so its padding needs a second block. 1000
    // bytes make 15 full blocks and 40 bytes over, which still leaves room for the padding and
    // length.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000, 'a'),
         "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(sha256(c.input)), c.digest) << c.input.size() << " bytes";
    }
}

}  // namespace
}  // namespace halgen
