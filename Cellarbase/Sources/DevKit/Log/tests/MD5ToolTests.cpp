/*
 * Compares digests with the published RFC 1321 vectors and pins down the byte order and hex form.
 * Each vector goes through both the text and the byte overloads, which must agree.
 */
#include "Cellarbase/Sources/DevKit/Log/MD5Tool.h"

#include <gtest/gtest.h>

TEST(MD5Tool, MatchesTheRfc1321TestSuiteForTextsAndBytes) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, digest] : vectors) {
        EXPECT_EQ(MD5Tool::md5String(input), digest) << input;
        EXPECT_EQ(MD5Tool::md5String(MD5Tool::Bytes(input.begin(), input.end())), digest) << input;
        // The raw form has 16 bytes, half the 32 digits of the string form.
        EXPECT_EQ(MD5Tool::md5Data(input).size(), 16u);
    }
}

TEST(MD5Tool, TextsAreDigestedAsUtf8AndHexIsTwoLowerDigitsPerByte) {
    // Each hex escape ends at the next character that is not a hex digit, such as the l after A9.
    const std::string text = "h\xC3\xA9llo \xE4\xB8\xAD";  // "héllo 中"
    EXPECT_EQ(MD5Tool::md5Data(text), MD5Tool::md5Data(MD5Tool::Bytes(text.begin(), text.end())));
    EXPECT_EQ(MD5Tool::hexString({0x00, 0x0A, 0xFF}), (std::vector<std::string>{"00", "0a", "ff"}));
    EXPECT_TRUE(MD5Tool::hexString({}).empty());
    const auto bytes = MD5Tool::md5Data(std::string("abc"));
    // The digest of "abc" starts with 90 and ends with 72 in hex, so the raw bytes follow the
    // order of the digits.
    EXPECT_EQ(bytes.front(), 0x90);
    EXPECT_EQ(bytes.back(), 0x72);
}
