#pragma once
// MD5 digests (RFC 1321) of texts and bytes, as 16 raw bytes or as 32
// lower-case hexadecimal digits. Texts are digested as their UTF-8 bytes.

#include <cstdint>
#include <string>
#include <vector>

class MD5Tool {
public:
    MD5Tool() = delete;

    using Bytes = std::vector<std::uint8_t>;

    static Bytes md5Data(const std::string& text);
    static Bytes md5Data(const Bytes& bytes);
    static std::string md5String(const std::string& text);
    static std::string md5String(const Bytes& bytes);
    // Two lower-case hexadecimal digits per byte, in byte order.
    static std::vector<std::string> hexString(const Bytes& bytes);
};
