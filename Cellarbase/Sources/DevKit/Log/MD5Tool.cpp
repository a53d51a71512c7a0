/*
 * Computes digests through OpenSSL's one-shot EVP call and renders them as hex on request. Text
 * and byte overloads share one helper, so equal bytes give equal digests whichever type carries
 * them, and the string forms join the per-byte pairs.
 */
#include "Cellarbase/Sources/DevKit/Log/MD5Tool.h"

#include <openssl/evp.h>

#include <cstdio>

namespace {

constexpr std::size_t kDigestLength = 16;

// A failed call or an unexpected length gives sixteen zero bytes, so the result has the same size
// either way.
MD5Tool::Bytes digest(const void* data, std::size_t size) {
    MD5Tool::Bytes out(kDigestLength, 0);
    unsigned int length = 0;
    // EVP_Digest takes a size_t length, so large inputs need no splitting.
    if (EVP_Digest(data, size, out.data(), &length, EVP_md5(), nullptr) != 1 || length != kDigestLength) {
        return MD5Tool::Bytes(kDigestLength, 0);
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += p;
    return out;
}

}  // namespace

MD5Tool::Bytes MD5Tool::md5Data(const std::string& text) { return digest(text.data(), text.size()); }
MD5Tool::Bytes MD5Tool::md5Data(const Bytes& bytes) { return digest(bytes.data(), bytes.size()); }
std::string MD5Tool::md5String(const std::string& text) { return joined(hexString(md5Data(text))); }
std::string MD5Tool::md5String(const Bytes& bytes) { return joined(hexString(md5Data(bytes))); }

std::vector<std::string> MD5Tool::hexString(const Bytes& bytes) {
    std::vector<std::string> out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        // Two digits and the terminating null: 0x0A becomes "0a".
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02hhx", b);
        out.emplace_back(hex);
    }
    return out;
}
