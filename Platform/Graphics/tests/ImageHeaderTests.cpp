/*
 * Exercises the reading of an image's format and size from its first bytes, and the refusals that
 * Image::decode and Image::fromFile base on it. Most pictures are encoded on the spot with OpenCV,
 * then cut, padded or used whole; files go through a temporary sandbox. The decode limit is shared
 * by the whole process, so a test that changes it must put it back. Refusals and warnings are
 * checked by their console text as well as by the result.
 */
#include "Platform/Graphics/ImageHeader.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Graphics/Image.h"
#include "tests/support/HostileImages.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pf {
namespace {

// A flat three-channel picture in the format named by ext. cv::Mat takes rows first, hence h
// before w. A failed encoding is only recorded, since gtest's ASSERT macros cannot be used in a
// function that returns a value.
std::vector<std::uint8_t> encoded(const std::string& ext, int w, int h, std::vector<int> params = {}) {
    cv::Mat m(h, w, CV_8UC3, cv::Scalar(20, 120, 220));
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(cv::imencode(ext, m, out, params));
    return out;
}

// Restores the decode limit a test lowered.
struct LimitGuard {
    // Read when the guard is built, so declare the guard before setting a limit. The destructor
    // also runs when a failed ASSERT leaves the test early.
    std::uint64_t saved = ImageHeader::maxDecodePixels();
    ~LimitGuard() { ImageHeader::setMaxDecodePixels(saved); }
};

TEST(ImageHeader, ReadsFormatAndSizeOfEveryDecodedFormat) {
    // A VP8X (extended) WebP header, as encoders write it for files with
    // metadata: canvas 300 x 200, stored minus one in 24 bits.
    std::vector<std::uint8_t> vp8x = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X',
                                      10, 0, 0, 0, 0, 0, 0, 0, 43, 1, 0, 199, 0, 0};
    // In the bytes above, 43, 1, 0 is little-endian 43 + 256 = 299, hence width 300. Width and
    // height differ in every case but the last, so swapping them would be noticed. A WebP quality
    // above 100 selects OpenCV's lossless encoding.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* format;
        std::uint32_t w, h;
    } cases[] = {
        {"png", encoded(".png", 37, 23), "png", 37, 23},
        {"jpeg", encoded(".jpg", 41, 19), "jpeg", 41, 19},
        {"webp lossy", encoded(".webp", 45, 17, {cv::IMWRITE_WEBP_QUALITY, 80}), "webp", 45, 17},
        {"webp lossless", encoded(".webp", 33, 29, {cv::IMWRITE_WEBP_QUALITY, 101}), "webp", 33, 29},
        {"webp extended", vp8x, "webp", 300, 200},
        {"tiff", encoded(".tiff", 31, 13), "tiff", 31, 13},
        {"bmp", encoded(".bmp", 27, 11), "bmp", 27, 11},
        {"hostile png", fwtest::blankGreyPng(30000, 30000), "png", 30000, 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto header = ImageHeader::probe(c.bytes);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->format, c.format);
        EXPECT_EQ(header->width, c.w);
        EXPECT_EQ(header->height, c.h);
    }
    // The hostile file is a real PNG: a small one decodes to its black pixels.
    auto blank = Image::decode(fwtest::blankGreyPng(300, 200));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->pixelWidth(), 300);
    EXPECT_EQ(blank->pixelHeight(), 200);
    // countNonZero accepts one channel only, so this also relies on a grey PNG staying
    // single-channel.
    EXPECT_EQ(cv::countNonZero(blank->mat()), 0);
    // Cut-off headers and other bytes give nothing.
    auto png = encoded(".png", 5, 5), jpg = encoded(".jpg", 5, 5);
    // Twenty bytes of PNG hold the signature (8), chunk length (4), chunk type (4) and width (4),
    // but no height. Thirty bytes of JPEG stop before the frame header.
    for (auto bytes : {std::vector<std::uint8_t>(png.begin(), png.begin() + 20),
                       std::vector<std::uint8_t>(jpg.begin(), jpg.begin() + 30), std::vector<std::uint8_t>{'R', 'I', 'F', 'F'},
                       std::vector<std::uint8_t>(100, 0x41), std::vector<std::uint8_t>{}})
        EXPECT_FALSE(ImageHeader::probe(bytes));
}

TEST(ImageHeader, DecodingRefusesImagesAboveTheLimitFromDataAndFile) {
    fwtest::TempSandbox sandbox;
    LimitGuard guard;
    const auto small = encoded(".png", 40, 30);
    const auto path = sandbox.root() / "page.png";
    ASSERT_TRUE(file::writeAtomically(path, small));
    // 40 x 30 is 1200 pixels: a limit of 1199 refuses the picture and 1200 lets it through, so the
    // limit itself is still allowed.
    ImageHeader::setMaxDecodePixels(1199);
    {
        ConsoleCapture console;
        EXPECT_FALSE(Image::decode(small));
        EXPECT_FALSE(Image::fromFile(path));
        EXPECT_TRUE(console.contains("40 x 30 png image is above the limit of 1199 pixels"));
    }
    ImageHeader::setMaxDecodePixels(1200);
    EXPECT_TRUE(Image::decode(small));
    EXPECT_TRUE(Image::fromFile(path));
    // Bytes whose size cannot be read are not handed to a decoder.
    ConsoleCapture console;
    // Sixteen bytes end just before the PNG's width.
    EXPECT_FALSE(Image::decode(std::vector<std::uint8_t>(small.begin(), small.begin() + 16)));
    EXPECT_TRUE(console.contains("header is cut off"));
}

TEST(ImageHeader, SizeBehindLongMetadataIsStillFoundInTheFile) {
    fwtest::TempSandbox sandbox;
    auto jpg = encoded(".jpg", 48, 32);
    // Twenty 64 KB application segments before the frame header: more than
    // the probe reads from a file's start.
    std::vector<std::uint8_t> segment = {0xFF, 0xE2, 0xFF, 0xFF};
    // The length field 0xFFFF counts its own two bytes but not the marker, so a segment takes
    // 65537 bytes and twenty take 1310740. They go in after the two-byte start marker, which must
    // stay first.
    segment.resize(2 + 0xFFFF, 0x20);
    std::vector<std::uint8_t> padded(jpg.begin(), jpg.begin() + 2);
    for (int i = 0; i < 20; ++i) padded.insert(padded.end(), segment.begin(), segment.end());
    padded.insert(padded.end(), jpg.begin() + 2, jpg.end());
    // Guards the premise: were the probe to read this much, the frame header would be within its
    // reach.
    ASSERT_GT(padded.size(), ImageHeader::kProbeBytes);
    const auto path = sandbox.root() / "long.jpg";
    ASSERT_TRUE(file::writeAtomically(path, padded));
    EXPECT_FALSE(ImageHeader::probeFile(path));
    auto image = Image::fromFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 48);
}

TEST(ImageHeader, HugePictureInASmallFileCostsNoMemory) {
    fwtest::TempSandbox sandbox;
    const auto path = sandbox.root() / "huge.png";
    ASSERT_TRUE(file::writeAtomically(path, fwtest::blankGreyPng(30000, 30000)));
    ASSERT_LT(std::filesystem::file_size(path), 8u << 20);
    // In a child, so its peak resident size is this decode's alone.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status, as gtest failures recorded here would not reach
    // the parent. _exit runs no destructors, which leaves the sandbox for the parent to remove.
    if (child == 0) {
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        auto fromFile = Image::fromFile(path);
        auto fromData = Image::decode(*file::readBytes(path));
        ::getrusage(RUSAGE_SELF, &after);
        // Linux gives ru_maxrss in kilobytes, so the bound is 64 MB; even at one byte a pixel the
        // decoded picture would need about 879000 KB.
        const long grewKB = after.ru_maxrss - before.ru_maxrss;
        ::_exit(!fromFile && !fromData && grewKB < 64 * 1024 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code means something only if the child ended normally, not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the 900 MP picture was decoded or took memory";
}

TEST(ImageHeader, TruncatedJpegDecodesWithAWarning) {
    cv::Mat m(64, 64, CV_8UC3);
    // Noise compresses badly, so scan data makes up most of the file and the cut to two thirds
    // falls there, leaving the header whole.
    cv::randu(m, 0, 255);
    std::vector<std::uint8_t> jpg;
    ASSERT_TRUE(cv::imencode(".jpg", m, jpg));
    jpg.resize(jpg.size() * 2 / 3);
    ConsoleCapture console;
    auto image = Image::decode(jpg);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 64);
    EXPECT_TRUE(console.contains("JPEG data ends early"));
}

}  // namespace
// A WebP header whose body the WebP decoder refuses, with the mark of a
// medical-image file 128 bytes in: OpenCV would hand it to that decoder,
// which aborts the process on it.
TEST(ImageHeader, WebpHeaderOverAMedicalImageIsRefusedNotDecoded) {
    const std::vector<std::uint8_t> bytes = {
  0x52, 0x49, 0x46, 0x46, 0x23, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50,
  0x56, 0x50, 0x38, 0x4c, 0x16, 0x21, 0x00, 0x00, 0x2f, 0x07, 0x40, 0x01,
  0x10, 0x07, 0x50, 0xad, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00,
  0x00, 0x00, 0xb3, 0xd8, 0x88, 0xff, 0xe1, 0x00, 0x26, 0x45, 0xe8, 0x7f,
  0x78, 0x69, 0x66, 0x00, 0x3a, 0x2f, 0x2f, 0x2a, 0x00, 0x08, 0x00, 0x3c,
  0x57, 0x4d, 0x54, 0x5f, 0x4d, 0x53, 0x5f, 0x43, 0x61, 0x70, 0x61, 0x62,
  0x69, 0x6c, 0x69, 0x74, 0x69, 0x65, 0x73, 0x00, 0x18, 0x28, 0x1a, 0x18,
  0x32, 0x16, 0xf1, 0xff, 0xff, 0xff, 0x1d, 0x28, 0x3a, 0x3d, 0x33, 0x3c,
  0x60, 0x33, 0x38, 0x37, 0x48, 0x4e, 0x5c, 0x40, 0x04, 0x00, 0x00, 0x00,
  0x37, 0x38, 0xd0, 0x6d, 0x51, 0x51, 0x57, 0x5f, 0x62, 0x08, 0xf1, 0xff,
  0xff, 0xff, 0x4d, 0x71, 0x79, 0x70, 0x64, 0x78, 0x44, 0x49, 0x43, 0x4d,
  0xff, 0x41, 0xdb, 0x7e, 0x3f, 0x3f, 0x01, 0x2c, 0x11
    };
    // The probe must accept these bytes; otherwise the refusal below would come from the header
    // and say nothing about the body.
    ASSERT_EQ(ImageHeader::probe(bytes)->format, "webp");
    EXPECT_FALSE(Image::decode(bytes));
}

}  // namespace pf
