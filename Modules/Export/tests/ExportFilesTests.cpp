/*
 * Exercises the exporters end to end: each test builds small images or files, runs the real writer
 * and reads the result back with a separate reader, be it poppler, the qpdf command or OpenCV. The
 * fixture supplies a temporary sandbox and resets the sizes stored in the shared PDF tool, which
 * outlives a single test. The qpdf program must be on PATH, and the HTML test also needs a working
 * office converter. Asynchronous calls are waited for by running the main run loop, because their
 * completions arrive on the main queue.
 */
#include "Modules/Export/Convert/DXFileConverter.h"
#include "Modules/Export/LongImage/DXImageConverter.h"
#include "Modules/Export/PDF/DXQPDFFile.h"
#include "Modules/Export/PDF/DXShareJPGTool.h"
#include "Modules/Export/PDF/DXSharePDFTool.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/RunLoop.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <poppler-document.h>
#include <poppler-page.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using Page = DXSharePDFTool::PageData;

namespace {

// Takes a colour in BGRA order, opaque by default. The PDF tests count on one pixel giving one
// point.
pf::ImagePtr solid(int w, int h, cv::Scalar bgr = {40, 120, 200, 255}) {
    return pf::Image::fromMat(cv::Mat(h, w, CV_8UC4, bgr));
}

DXSharePDFTool::PageSource pages(std::vector<Page> list) {
    // The list is captured by value, so the source can outlive the call that made it. An index
    // past the last page yields the end record.
    return [list](std::int64_t i) { return i < std::int64_t(list.size()) ? list[size_t(i)] : Page::end(); };
}

struct PdfInfo {
    bool opened = false;
    bool locked = false;
    std::vector<poppler::rectf> boxes;
};

PdfInfo readPdf(const fs::path& path, const std::string& password = {}) {
    PdfInfo info;
    // The password is offered as both owner and user password, as the exporter sets the two alike.
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path.string(), password, password));
    if (!doc) return info;
    info.opened = true;
    info.locked = doc->is_locked();
    // A locked result therefore has no boxes, and tests must look at locked before counting pages.
    if (info.locked) return info;  // pages() of a locked document must not be called
    for (int i = 0; i < doc->pages(); ++i) {
        std::unique_ptr<poppler::page> p(doc->create_page(i));
        info.boxes.push_back(p->page_rect());
    }
    return info;
}

bool qpdfCheckPasses(const fs::path& path, const std::string& password = {}) {
    std::string cmd = "qpdf --check " + (password.empty() ? std::string() : "--password=" + password + " ") +
                      "'" + path.string() + "' >/dev/null 2>&1";
    // qpdf exits with 0 only when it found neither errors nor warnings, so a file that merely
    // draws a warning fails as well.
    return std::system(cmd.c_str()) == 0;
}

std::vector<std::uint8_t> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ExportFiles : public ::testing::Test {
protected:
    // The tool is a singleton, and a fixed size left by one test would change how the next one
    // draws.
    void SetUp() override {
        DXSharePDFTool::shared().setFixSize({0, 0});
        DXSharePDFTool::shared().setExportSize({0, 0});
    }
    fwtest::TempSandbox sandbox;
    fs::path pdf(const std::string& name) { return DXSharePDFTool::pdfFolderPath() + "/" + name; }
};

}  // namespace

TEST_F(ExportFiles, PageBoxAndFitFollowTheGivenPageSize) {
    struct Case { pf::Size image; double W, H; pf::Size box; pf::Size drawn; };
    // The rows cover both dimensions given, width only, height only and neither. In the first, the
    // wide image is limited by the page width: 595 * 1000 / 2000 = 297.5. The second gives 612 *
    // 2000 / 1000 = 1224 and the third 500 * 1000 / 2000 = 250.
    const Case cases[] = {
        {{2000, 1000}, 595, 842, {595, 842}, {595, 297.5}},
        {{1000, 2000}, 612, 0, {612, 1224}, {612, 1224}},
        {{1000, 2000}, 0, 500, {250, 500}, {250, 500}},
        {{300, 200}, 0, 0, {300, 200}, {300, 200}},
    };
    for (const auto& c : cases) {
        const auto box = DXSharePDFTool::pageBox(c.image, c.W, c.H);
        EXPECT_DOUBLE_EQ(box.width, c.box.width);
        EXPECT_DOUBLE_EQ(box.height, c.box.height);
        const auto drawn = DXSharePDFTool::fit(c.image, box);
        EXPECT_DOUBLE_EQ(drawn.width, c.drawn.width);
        EXPECT_DOUBLE_EQ(drawn.height, c.drawn.height);
    }
}

TEST_F(ExportFiles, ErrorPagesStayBlankAndAreListed) {
    pf::Error err = pf::Error::make("test", 1, "no image");
    // The middle page fails, yet the file must still have three pages with the outer two at their
    // own sizes. One failure out of three counts as success, and the index list names the blank
    // page.
    auto [ok, failed] = DXSharePDFTool::shared().createPDF(
        pages({Page::withImage(solid(200, 100)), Page::withError(err), Page::withImage(solid(100, 300))}),
        "three.pdf", nullptr, std::nullopt, 0, 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(failed, (std::vector<std::int64_t>{1}));
    auto info = readPdf(pdf("three.pdf"));
    ASSERT_EQ(info.boxes.size(), 3u);
    EXPECT_DOUBLE_EQ(info.boxes[0].width(), 200);
    EXPECT_DOUBLE_EQ(info.boxes[2].height(), 300);
    EXPECT_TRUE(qpdfCheckPasses(pdf("three.pdf")));

    // Two failures out of two pages make the call fail, as fewer pages must fail than were handed
    // over.
    auto [allOk, allFailed] = DXSharePDFTool::shared().createPDF(
        pages({Page::withError(err), Page::withError(err)}), "bad.pdf", nullptr, std::nullopt, 0, 0);
    EXPECT_FALSE(allOk);
    EXPECT_EQ(allFailed, (std::vector<std::int64_t>{0, 1}));

    // With no pages the comparison is 0 < 0, so the call fails although the failure list is empty.
    auto [noneOk, noneFailed] = DXSharePDFTool::shared().createPDF(pages({}), "none.pdf", nullptr, std::nullopt, 0, 0);
    EXPECT_FALSE(noneOk);
    EXPECT_TRUE(noneFailed.empty());
}

TEST_F(ExportFiles, SecondWriteReplacesTheFirstAndUnsafeNamesAreRefused) {
    auto& tool = DXSharePDFTool::shared();
    // The first file has two pages and the second one, so a count of 1 shows that the file was
    // replaced and not added to.
    ASSERT_TRUE(tool.createPDF(pages({Page::withImage(solid(100, 100)), Page::withImage(solid(100, 100))}),
                               "same.pdf", nullptr, std::nullopt, 0, 0).first);
    ASSERT_TRUE(tool.createPDF(pages({Page::withImage(solid(50, 80))}), "same.pdf", nullptr, std::nullopt, 0, 0).first);
    EXPECT_EQ(readPdf(pdf("same.pdf")).boxes.size(), 1u);
    // Covers climbing, nesting, an empty name and the bare parent folder. Each is turned away
    // before a path is built from it.
    for (const char* name : {"../escape.pdf", "a/b.pdf", "", ".."}) {
        EXPECT_FALSE(tool.createPDF(pages({Page::withImage(solid(10, 10))}), name, nullptr, std::nullopt, 0, 0).first) << name;
    }
    // The folder above the PDF folder is where the climbing name would have landed.
    EXPECT_FALSE(fs::exists(fs::path(DXSharePDFTool::pdfFolderPath()).parent_path() / "escape.pdf"));
}

TEST_F(ExportFiles, PasswordLocksTheFileWithAES256) {
    // A watermark is passed too, but the page does not ask for it, so it is loaded without being
    // stamped.
    ASSERT_TRUE(DXSharePDFTool::shared().createPDF(pages({Page::withImage(solid(100, 100))}), "locked.pdf",
                                                   solid(200, 80), std::string("4321"), 595, 842).first);
    EXPECT_TRUE(readPdf(pdf("locked.pdf")).locked);
    // The check without a password has to fail; a pass would mean that the file opens for anyone.
    EXPECT_FALSE(qpdfCheckPasses(pdf("locked.pdf")));
    EXPECT_TRUE(qpdfCheckPasses(pdf("locked.pdf"), "4321"));
    auto opened = readPdf(pdf("locked.pdf"), "4321");
    ASSERT_EQ(opened.boxes.size(), 1u);
    // AESv3 is how qpdf names the 256-bit method. The exit status of the pipeline is that of grep,
    // so 0 means the name was found.
    std::string show = "qpdf --show-encryption --password=4321 '" + pdf("locked.pdf").string() + "' | grep -q AESv3";
    EXPECT_EQ(std::system(show.c_str()), 0);

    // Unlocking gives a copy that opens freely.
    EXPECT_TRUE(DXQPDFFile::unlock(pdf("locked.pdf"), pdf("open.pdf"), "4321"));
    EXPECT_FALSE(readPdf(pdf("open.pdf")).locked);
    // A wrong password already fails on opening, before any output is started, so no file may
    // appear.
    EXPECT_FALSE(DXQPDFFile::unlock(pdf("locked.pdf"), pdf("wrong.pdf"), "0000"));
    EXPECT_FALSE(fs::exists(pdf("wrong.pdf")));
}

TEST_F(ExportFiles, JPEGPagesAreEmbeddedAsTheyAre) {
    // Random pixels give a long and varied JPEG stream, so finding it whole in the PDF cannot be a
    // chance match.
    cv::Mat noise(480, 640, CV_8UC3);
    cv::randu(noise, 0, 255);
    const fs::path jpg = sandbox.root() / "page.jpg";
    ASSERT_TRUE(cv::imwrite(jpg.string(), noise));
    const auto original = bytesOf(jpg);
    // fromFile hands over the bytes without an image, so the size comes from the JPEG header at
    // scale 1, which makes the page 640 points wide.
    ASSERT_TRUE(DXSharePDFTool::shared().createPDF(
        [&](std::int64_t i) { return i == 0 ? Page::fromFile(jpg) : Page::end(); }, "jpeg.pdf", nullptr,
        std::nullopt, 0, 0).first);
    const auto written = bytesOf(pdf("jpeg.pdf"));
    auto at = std::search(written.begin(), written.end(), original.begin(), original.end());
    EXPECT_NE(at, written.end()) << "the JPEG stream is not byte-identical to the file";
    auto info = readPdf(pdf("jpeg.pdf"));
    ASSERT_EQ(info.boxes.size(), 1u);
    EXPECT_DOUBLE_EQ(info.boxes[0].width(), 640);
    EXPECT_TRUE(qpdfCheckPasses(pdf("jpeg.pdf")));

    // A file that is no image becomes a failed (blank) page.
    const fs::path junk = sandbox.root() / "junk.jpg";
    // The name ends in .jpg but the content has no image header, so the refusal comes from probing
    // the content. The only page fails and 1 < 1 is false, hence the failed result.
    std::ofstream(junk) << "not an image";
    auto [ok, failed] = DXSharePDFTool::shared().createPDF(
        [&](std::int64_t i) { return i == 0 ? Page::fromFile(junk) : Page::end(); }, "junk.pdf", nullptr,
        std::nullopt, 0, 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(failed, (std::vector<std::int64_t>{0}));
}

TEST_F(ExportFiles, JPEGMakerEncodesASecondTimeFromTheLimit) {
    const fs::path png = sandbox.root() / "p.png";
    cv::Mat noise(300, 300, CV_8UC3);
    cv::randu(noise, 0, 255);
    ASSERT_TRUE(cv::imwrite(png.string(), noise));
    auto& jpg = DXShareJPGTool::shared();
    const auto image = pf::Image::fromFile(png);
    // A limit below 1 switches the second encoding off, so the size must match a single pass at
    // 0.85.
    jpg.degrade = 0;
    EXPECT_EQ(jpg.compressImageFile(png)->size(), image->jpegData(0.85).size());
    // The first result is kept only while it is smaller than the limit, so an equal size triggers
    // the second encoding. A factor2 of 0.9 is not below 0.85 and is replaced by 0.85 * 0.8.
    jpg.degrade = std::int64_t(image->jpegData(0.85).size());  // exactly at the limit
    jpg.factor2 = 0.9;
    EXPECT_EQ(jpg.compressImageFile(png)->size(), image->jpegData(0.85 * 0.8).size());
    // 0.75 is below the first factor and is therefore used as it stands.
    jpg.factor2 = 0.75;
    EXPECT_EQ(jpg.compressImageFile(png)->size(), image->jpegData(0.75).size());
    // The defaults are put back because the tool is shared with whatever runs after this test.
    jpg.degrade = 2'097'152;
    jpg.factor2 = 0.8;
    EXPECT_FALSE(jpg.compressImageFile(sandbox.root() / "missing.png"));
}

TEST_F(ExportFiles, LongImageStacksPagesAtOneWidth) {
    const std::string out = (sandbox.root() / "long.jpg").string();
    std::ofstream(out) << "older";
    // Both pages have the same proportions. At the common width of 1200 each is 1600 high, 3200 in
    // total, and the cap to 960 scales that to 2560, or 1280 rows a page.
    std::vector<pf::ImagePtr> list = {solid(1200, 1600, {0, 0, 255, 255}), solid(600, 800, {255, 0, 0, 255})};
    bool result = false, called = false;
    // The lambdas hold references to locals and run on other turns of the queues, so the test has
    // to wait for the completion before these go out of scope.
    DXImageConverter::convertToLongImage(
        out, [&](std::int64_t i) { return i < 2 ? list[size_t(i)] : nullptr; },
        [&](bool ok) { result = ok; called = true; });
    pf::RunLoop::main().runUntil([&] { return called; }, 60);
    ASSERT_TRUE(called);
    ASSERT_TRUE(result);
    cv::Mat img = cv::imread(out);
    ASSERT_EQ(img.cols, 960);
    ASSERT_EQ(img.rows, 2560);
    // Rows 640 and 1920 are the middles of the two 1280-row halves, well away from the seam. JPEG
    // is lossy, so the colour is checked against a threshold; channels are in BGR order, making
    // index 2 red and index 0 blue.
    EXPECT_GT(img.at<cv::Vec3b>(640, 480)[2], 200);   // first page red
    EXPECT_GT(img.at<cv::Vec3b>(1920, 480)[0], 200);  // second page blue, directly below
}

TEST_F(ExportFiles, LongImageRefusesThinOrHugeCanvases) {
    const std::string out = (sandbox.root() / "refused.jpg").string();
    std::ofstream(out) << "older";
    struct Case { int w, h, count; bool ok; };
    // 960 wide pages: 139,811 rows pass 2^29 bytes and are refused before
    // drawing; JPEG itself stops at 65,535 rows, so a taller canvas that
    // fits in memory still fails, at the encoding.
    const Case cases[] = {{800, 1, 1, false}, {960, 60'000, 1, true}, {960, 139'811, 1, false},
                          {960, 70'000, 1, false}, {0, 0, 0, false}};
    for (const auto& c : cases) {
        auto page = c.count ? solid(c.w, c.h) : nullptr;
        const bool ok = DXImageConverter::writeLongImage(out, [&](std::int64_t i) { return i == 0 ? page : nullptr; });
        EXPECT_EQ(ok, c.ok) << c.w << "x" << c.h;
        // The five bytes are the word older, written before the loop.
        if (!c.ok) EXPECT_EQ(bytesOf(out).size(), 5u) << "an older file must stay when nothing is written";
        // A success replaces the marker file, so it is written again for the next case.
        if (ok) std::ofstream(out) << "older";
    }
}

TEST_F(ExportFiles, HTMLBecomesAnA4PDFInTheCachesFolder) {
    const fs::path html = sandbox.root() / "Report page.html";
    std::ofstream(html) << "<html><body><h1>Quarterly</h1><p>Numbers.</p></body></html>";
    std::optional<std::string> path;
    bool called = false;
    DXFileConverter::convertToPDF(pf::URL::fileURL(html), [&](std::optional<std::string> p) { path = p; called = true; });
    // The wait is longer than the default conversion limit of 120 seconds, so a slow conversion
    // ends with its own failure before this gives up.
    pf::RunLoop::main().runUntil([&] { return called; }, 240);
    ASSERT_TRUE(called);
    ASSERT_TRUE(path) << "conversion failed";
    // The source extension is dropped and the suffix added; the space in the name has to survive.
    EXPECT_EQ(*path, pdf("Report page-Foliowright.pdf").string());
    auto info = readPdf(*path);
    ASSERT_GE(info.boxes.size(), 1u);
    // A4 is 595.3 x 841.9 points, with one point of tolerance for the converter's rounding.
    EXPECT_NEAR(info.boxes[0].width(), 595.3, 1.0);
    EXPECT_NEAR(info.boxes[0].height(), 841.9, 1.0);
    EXPECT_TRUE(qpdfCheckPasses(*path));

    EXPECT_FALSE(DXFileConverter::convertNow(sandbox.root() / "missing.docx"));
}

// On a nearly full disk every export refuses before it touches the earlier
// file of that name, says why, and leaves the folder as it was.
TEST_F(ExportFiles, NearlyFullDiskRefusesEveryExportAndKeepsTheEarlierFiles) {
    auto& tool = DXSharePDFTool::shared();
    ASSERT_TRUE(tool.createPDF(pages({Page::withImage(solid(40, 40))}), "kept.pdf", nullptr, std::nullopt, 0, 0).first);
    const fs::path html = sandbox.root() / "Notes.html";
    std::ofstream(html) << "<html><body>x</body></html>";
    // Stands at the path the conversion would write to, so its size afterwards shows whether it
    // was touched.
    std::ofstream(pdf("Notes-Foliowright.pdf")) << "earlier conversion";
    const fs::path longImage = sandbox.root() / "long.jpg";
    std::ofstream(longImage) << "earlier";
    const fs::path unlocked = sandbox.root() / "unlocked.pdf";
    const auto keptBytes = bytesOf(pdf("kept.pdf"));

    // Reports free space of exactly the minimum, the edge at which writing must already be
    // refused.
    pf::file::setFreeSpaceOverride(pf::file::kMinimumFreeSpace);
    EXPECT_FALSE(tool.createPDF(pages({Page::withImage(solid(60, 60))}), "kept.pdf", nullptr, std::nullopt, 0, 0).first);
    EXPECT_FALSE(DXImageConverter::writeLongImage(longImage.string(),
                                                  [](std::int64_t i) { return i == 0 ? solid(100, 100) : nullptr; }));
    std::string why;
    EXPECT_FALSE(DXFileConverter::convertNow(html, &why));
    EXPECT_EQ(why, "the disk is almost full");
    why.clear();
    // kept.pdf has no encryption, so opening it with an empty password works and the refusal comes
    // from the write step, passed on through lastError().
    EXPECT_FALSE(DXQPDFFile::unlock(pdf("kept.pdf"), unlocked, "", &why));
    EXPECT_EQ(why, "the disk is almost full");
    // The checks above use EXPECT, which carries on after a failure, so the override is lifted
    // even when one of them fails and does not reach later tests.
    pf::file::setFreeSpaceOverride(std::nullopt);

    EXPECT_EQ(bytesOf(pdf("kept.pdf")), keptBytes);
    EXPECT_EQ(bytesOf(pdf("Notes-Foliowright.pdf")).size(), std::string("earlier conversion").size());
    // Seven bytes is the length of the word earlier.
    EXPECT_EQ(bytesOf(longImage).size(), 7u);
    EXPECT_FALSE(fs::exists(unlocked));
    // The refusal comes before the partial file is created, so not even that may remain.
    EXPECT_FALSE(fs::exists(unlocked.string() + ".partial"));
}

// The writer reads its output's name until it has written: a copy into a
// long path (never stored inline in the string) comes out whole. The
// sanitizer build reports any read of a name freed too early.
TEST_F(ExportFiles, CopiesIntoLongPathsOpenWithoutPasswordAndKeepEveryPage) {
    auto& tool = DXSharePDFTool::shared();
    ASSERT_TRUE(tool.createPDF(pages({Page::withImage(solid(40, 40)), Page::withImage(solid(30, 50))}), "open.pdf",
                               nullptr, std::nullopt, 0, 0).first);
    ASSERT_TRUE(tool.createPDF(pages({Page::withImage(solid(40, 40))}), "locked.pdf", nullptr, std::string("2468"), 0, 0)
                    .first);
    // The folder and the file name are long enough to force heap storage for the path, yet each
    // stays under the usual 255-byte limit for one name, even with the partial suffix added.
    const fs::path folder = sandbox.root() / std::string(120, 'n');
    fs::create_directories(folder);
    // The first input was never locked, which shows that unlocking also accepts a plain file with
    // an empty password.
    struct Case { const char* in; const char* password; int pages; } cases[] = {{"open.pdf", "", 2}, {"locked.pdf", "2468", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const fs::path out = folder / (std::string(80, 'o') + "-" + c.in);
        std::string why;
        ASSERT_TRUE(DXQPDFFile::unlock(pdf(c.in), out, c.password, &why)) << why;
        // Opened without a password, which an encrypted copy with a non-empty user password would
        // not allow.
        auto copy = DXQPDFFile::open(out);
        ASSERT_TRUE(copy);
        EXPECT_FALSE(copy->isEncrypted());
        EXPECT_EQ(copy->pageCount(), c.pages);
        EXPECT_TRUE(qpdfCheckPasses(out));
    }
}
