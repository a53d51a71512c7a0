#pragma once
// Small files that claim huge pictures, for tests of the decoding limits.

#include <cstdint>
#include <vector>

namespace fwtest {

// A valid 8-bit grey PNG of `width` x `height` black pixels. Its rows are
// deflated as runs, so 30000 x 30000 (900 MP) takes about 6 MB of file
// while a decoder that trusts it needs 900 MB of pixels.
std::vector<std::uint8_t> blankGreyPng(std::uint32_t width, std::uint32_t height);

}  // namespace fwtest
