#include "Platform/Graphics/Image.h"

#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace pf;

namespace {

// 3x2 image whose corners can be told apart: red top-left, green top-right.
cv::Mat cornerMarked() {
    cv::Mat m(2, 3, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    m.at<cv::Vec4b>(0, 0) = {0, 0, 255, 255};
    m.at<cv::Vec4b>(0, 2) = {0, 255, 0, 255};
    return m;
}

// A JPEG carrying an EXIF APP1 segment with the given orientation tag, its
// entries at `ifdOffset` into the TIFF header (8: right after it).
std::vector<std::uint8_t> jpegWithOrientation(int orientation, bool littleEndian, std::uint32_t ifdOffset = 8) {
    cv::Mat m(8, 16, CV_8UC3, cv::Scalar(10, 20, 30));
    std::vector<std::uint8_t> jpg;
    cv::imencode(".jpg", m, jpg);
    std::vector<std::uint8_t> tiff;
    auto put16 = [&](unsigned v) {
        if (littleEndian) { tiff.push_back(v & 0xFF); tiff.push_back(v >> 8); }
        else { tiff.push_back(v >> 8); tiff.push_back(v & 0xFF); }
    };
    auto put32 = [&](std::uint32_t v) {
        if (littleEndian) { put16(v & 0xFFFF); put16(v >> 16); }
        else { put16(v >> 16); put16(v & 0xFFFF); }
    };
    tiff.push_back(littleEndian ? 'I' : 'M');
    tiff.push_back(littleEndian ? 'I' : 'M');
    put16(42);
    put32(ifdOffset);
    put16(1);                     // one entry
    put16(0x0112); put16(3); put32(1); put16(orientation); put16(0);
    put32(0);
    std::vector<std::uint8_t> app1 = {0xFF, 0xE1};
    std::size_t len = 2 + 6 + tiff.size();
    app1.push_back(len >> 8);
    app1.push_back(len & 0xFF);
    for (char c : std::string("Exif\0\0", 6)) app1.push_back(std::uint8_t(c));
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    jpg.insert(jpg.begin() + 2, app1.begin(), app1.end());
    return jpg;
}

}  // namespace

TEST(Geometry, StringFormsRoundTripAndRejectGarbage) {
    EXPECT_EQ(toString(Point{1.5, -2}), "{1.5, -2}");
    EXPECT_EQ(toString(Size{320, 480}), "{320, 480}");
    EXPECT_EQ(toString(Rect{0, 0.25, 10, 20}), "{{0, 0.25}, {10, 20}}");
    EXPECT_EQ(rectFromString("{{0, 0.25}, {10, 20}}"), (Rect{0, 0.25, 10, 20}));
    EXPECT_EQ(pointFromString("{3,4}"), (Point{3, 4}));
    EXPECT_EQ(sizeFromString(" { 7 , 8 } "), (Size{7, 8}));
    EXPECT_EQ(pointFromString("{a, b}"), Point{});
    EXPECT_EQ(rectFromString("{{1, 2}, {3}}"), Rect{});
    EXPECT_EQ(sizeFromString(""), Size{});
}

// A 12-MP photo's full-size buffers come from the heap, where a freed one
// is reused by the next photo, not from blocks of their own that go back
// to the system on free and are faulted in again each time.
TEST(Image, FullSizePhotoBuffersAreReusedFromTheHeap) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own blocks";
#else
    auto image = Image::fromMat(cv::Mat(8, 8, CV_8UC4, cv::Scalar::all(0)));  // the image layer is loaded
    ASSERT_TRUE(image);
    const auto before = mallinfo2().hblkhd;
    {
        cv::Mat photo(3024, 4032, CV_8UC4);
        photo.setTo(cv::Scalar::all(1));
        EXPECT_EQ(mallinfo2().hblkhd, before) << "bytes in blocks of their own";
    }
    EXPECT_EQ(mallinfo2().hblkhd, before);
#endif
}

TEST(Image, PngRoundTripKeepsPixelsAndAlpha) {
    cv::Mat m = cornerMarked();
    m.at<cv::Vec4b>(1, 1) = {1, 2, 3, 128};
    auto img = Image::fromMat(m, 2.0);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->size(), (Size{1.5, 1}));
    auto back = Image::decode(img->pngData());
    ASSERT_TRUE(back);
    EXPECT_EQ(cv::norm(back->mat(), m, cv::NORM_INF), 0);
    EXPECT_EQ(back->mat().at<cv::Vec4b>(1, 1)[3], 128);
}

TEST(Image, FromMatCopiesAndConvertsLayouts) {
    cv::Mat bgr(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
    auto img = Image::fromMat(bgr);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->mat().type(), CV_8UC4);
    cv::Mat grey(4, 4, CV_8UC1, cv::Scalar(9));
    auto g = Image::fromMat(grey);
    grey.setTo(0);  // the image must not see the caller's later writes
    EXPECT_EQ(g->mat().at<std::uint8_t>(0, 0), 9);
    EXPECT_FALSE(Image::fromMat(cv::Mat()));
    EXPECT_FALSE(Image::decode({}));
    EXPECT_FALSE(Image::decode({0xFF, 0xD8, 0xFF, 0xE1, 0x00}));
}

TEST(Image, JpegExifOrientationIsReadAndApplied) {
    struct Case { int exif; bool little; ImageOrientation want; Size points; };
    const Case cases[] = {
        {1, true, ImageOrientation::Up, {16, 8}},
        {3, false, ImageOrientation::Down, {16, 8}},
        {6, true, ImageOrientation::Right, {8, 16}},
        {8, false, ImageOrientation::Left, {8, 16}},
        {5, true, ImageOrientation::LeftMirrored, {8, 16}},
        {42, true, ImageOrientation::Up, {16, 8}},  // out of range: ignored
    };
    for (const auto& c : cases) {
        auto img = Image::decode(jpegWithOrientation(c.exif, c.little));
        ASSERT_TRUE(img) << c.exif;
        EXPECT_EQ(img->orientation(), c.want) << c.exif;
        EXPECT_EQ(img->size(), c.points) << c.exif;
        EXPECT_EQ(img->uprightBGRA().cols, int(c.points.width)) << c.exif;
    }
    // Entry offsets past the segment, also ones that wrap a 32-bit sum,
    // leave the image upright instead of reading outside the buffer.
    for (std::uint32_t offset : {0xFFFFFFFFu, 0xFFFFFFFEu, 0x7FFFFFFFu, 4096u}) {
        auto img = Image::decode(jpegWithOrientation(6, true, offset));
        ASSERT_TRUE(img) << offset;
        EXPECT_EQ(img->orientation(), ImageOrientation::Up) << offset;
    }
}

TEST(Image, OrientationTurnsPixelsTheRightWay) {
    // Right: the stored image must be turned clockwise to be seen upright, so
    // the stored top-left corner (red) ends at the top right.
    auto right = Image::fromMat(cornerMarked(), 1.0, ImageOrientation::Right);
    cv::Mat up = right->uprightBGRA();
    ASSERT_EQ(up.cols, 2);
    ASSERT_EQ(up.rows, 3);
    EXPECT_EQ(up.at<cv::Vec4b>(0, 1), (cv::Vec4b{0, 0, 255, 255}));
    EXPECT_EQ(up.at<cv::Vec4b>(2, 1), (cv::Vec4b{0, 255, 0, 255}));
    auto mirrored = Image::fromMat(cornerMarked(), 1.0, ImageOrientation::UpMirrored)->normalized();
    EXPECT_EQ(mirrored->orientation(), ImageOrientation::Up);
    EXPECT_EQ(mirrored->mat().at<cv::Vec4b>(0, 2), (cv::Vec4b{0, 0, 255, 255}));
}

TEST(Image, WritesFilesAtomicallyAndReadsThemBack) {
    fwtest::TempSandbox sandbox;
    auto img = Image::fromMat(cornerMarked());
    auto png = sandbox.root() / "a.png";
    auto jpg = sandbox.root() / "a.jpg";
    ASSERT_TRUE(img->writePNG(png));
    ASSERT_TRUE(img->writeJPEG(jpg, 0.9));
    EXPECT_EQ(Image::fromFile(png)->pixelWidth(), 3);
    EXPECT_EQ(Image::fromFile(jpg)->pixelHeight(), 2);
    auto webp = Image::decode(img->webpData(2.0));
    ASSERT_TRUE(webp);
    EXPECT_EQ(cv::norm(webp->mat(), img->mat(), cv::NORM_INF), 0);
}
