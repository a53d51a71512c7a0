// PDF page picking: the PDF-to-long-image tool opens a PDF file, asks for a
// locked file's password, lists its pages, and stacks the chosen pages in
// page order into one shared JPEG; pages are drawn 960 pixels wide and
// never above the image limit.

#include "Modules/Export/PDF/DXQPDFFile.h"
#include "Modules/Export/PDF/DXSharePDFTool.h"
#include "Modules/Home/Picker/DXPDFPagePickerViewCell.h"
#include "Modules/Home/Picker/DXPDFPagePickerViewController.h"
#include "Modules/Home/Tools/DXFileTempPath.h"
#include "Modules/Home/tests/PickerTestSupport.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/UI/SystemSheets.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <sstream>

using namespace hometest;
namespace fs = std::filesystem;

namespace {

// The colour of page n (from 1) of the test PDFs, far apart for each page.
cv::Scalar pageColour(int n) { return cv::Scalar((n * 23) % 256, 255 - (n * 41) % 256, (n * 97) % 256, 255); }

// A PDF of `pages` pages, each a flat colour, written by the app's PDF maker.
fs::path writeColourPDF(const fs::path& where, int pages) {
    // createPDF takes only a name and writes into the tool's own PDF folder, so the result is
    // copied from there to the place the test wants.
    const std::string name = where.filename().string();
    EXPECT_TRUE(DXSharePDFTool::shared()
                    .createPDF(
                        [pages](std::int64_t i) {
                            // The page source counts from 0 and pageColour from 1. Index 0 gives
                            // page 1 the blue, green and red values 23, 214 and 97.
                            return i < pages ? DXSharePDFTool::PageData::withImage(
                                                   pf::Image::fromMat(cv::Mat(260, 200, CV_8UC4, pageColour(int(i) + 1))))
                                             : DXSharePDFTool::PageData::end();
                        },
                        name, nullptr, std::nullopt, 0, 0)
                    .first);
    fs::copy_file(DXSharePDFTool::pdfFolderPath() + "/" + name, where, fs::copy_options::overwrite_existing);
    return where;
}

// A one-page PDF with the given media box, its cross-reference table counted.
fs::path writeBoxPDF(const fs::path& where, double width, double height) {
    std::ostringstream box;
    box << "[0 0 " << width << " " << height << "]";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + box.str() + " >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, because the cross-reference table
        // needs the byte where each object starts. The header is 9 bytes long, so object 1 is
        // listed at 9.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The table has one entry more than there are objects, since entry 0 is the head of the free
    // list. Three objects give "0 4".
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (auto offset : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes: ten digits, a space, five digits, a
        // space, the letter, a space and the newline. Dropping the space before the newline would
        // break the table.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    EXPECT_TRUE(pf::file::writeAtomically(where, pdf));
    return where;
}

class PDFPagePickingTest : public PickerTest {
protected:
    // Goes from the home screen to the tools part, taps the PDF tool and answers the document
    // picker. A failed ASSERT leaves only this helper, so the tests check for the page picker
    // themselves.
    void startTool(const fs::path& pdf) {
        showHome();
        home->onGoToToolsPart();
        driver.run(0.5);
        for (auto& [name, button] : home->toolButtons)
            if (name == "onConvertPDFToLongImage") ASSERT_TRUE(driver.tap(button.get()));
        driver.run(0.5);
        auto picker = std::dynamic_pointer_cast<pf::DocumentPickerViewController>(navigation->presentedViewController());
        ASSERT_TRUE(picker) << "no document picker";
        picker->pick({pf::URL::fileURL(pdf)});
    }
    bool until(const std::function<bool()>& done, double seconds = 60) {
        // Each poll also moves the UI driver on by 0.05 seconds, so animations and presentations
        // advance while the run loop waits for the work to finish.
        return pf::RunLoop::main().runUntil([&] { driver.run(0.05); return done(); }, seconds);
    }
    std::shared_ptr<DXPDFPagePickerViewController> pagePicker() {
        auto stack = navigation->viewControllers();
        // Only the top of the stack counts, so null means that the picker is not yet pushed or has
        // been popped.
        return stack.empty() ? nullptr : std::dynamic_pointer_cast<DXPDFPagePickerViewController>(stack.back());
    }
    std::shared_ptr<DXPDFPagePickerViewController> waitForPicker() {
        // On a timeout this records a failure and the helper still returns, with null, which
        // callers must check before using the picker.
        EXPECT_TRUE(until([&] { return pagePicker() != nullptr; }));
        settle();
        return pagePicker();
    }
    std::shared_ptr<DXPreviewPasswordView> pinPanel() {
        // A panel without a superview is skipped, so a closed panel is not taken for an open one.
        // The class name check is what makes the static cast below valid.
        auto found = driver.findAll([](pf::View& v) { return v.className() == "DXPreviewPasswordView" && v.superview(); });
        if (found.empty()) return nullptr;
        return std::static_pointer_cast<DXPreviewPasswordView>(found.front()->shared_from_this());
    }
};

TEST_F(PDFPagePickingTest, PagesPickedFiveTwoNineBecomeOneLongImageOfTwoFiveNine) {
    const fs::path pdf = writeColourPDF(sandbox->root() / "Report.pdf", 11);
    // An older result of the same name is replaced.
    DXFileTempPath::createIfNeeded();
    const fs::path output = DXFileTempPath::path() + "/Report.jpeg";
    // The old content is not an image, so imread would return an empty matrix if the file were
    // left in place.
    ASSERT_TRUE(pf::file::writeAtomically(output, "old"));
    startTool(pdf);
    auto picker = waitForPicker();
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->collectionView->numberOfItems(0), 11);
    EXPECT_EQ(nextTitle(*picker), "Merge");
    EXPECT_FALSE(nextEnabled(*picker));
    // Pages count from 1 and grid items from 0. The order 5, 2, 9 differs from page order, so
    // stacking in tap order would fail the band checks below.
    for (long page : {5, 2, 9}) tapRow(*picker->collectionView, {0, page - 1});
    EXPECT_EQ(nextTitle(*picker), "Merge(3)");
    EXPECT_TRUE(nextEnabled(*picker));
    ASSERT_TRUE(driver.tap(picker->nextButton().get()));
    auto sheet = [&] { return std::dynamic_pointer_cast<pf::ActivityViewController>(navigation->presentedViewController()); };
    ASSERT_TRUE(until([&] { return sheet() != nullptr; }));

    cv::Mat image = cv::imread(output.string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty()) << "the long image replaces the older file";
    EXPECT_EQ(image.cols, 960);
    // Three pages of one size stacked: each a third of the height, in page order.
    const int expected[] = {2, 5, 9};
    for (int band = 0; band < 3; ++band) {
        SCOPED_TRACE(band);
        // Samples the middle of each band, at 1/6, 3/6 and 5/6 of the height. With 3 x 1248 = 3744
        // rows these are rows 624, 1872 and 3120, far from the seams.
        const cv::Vec3b px = image.at<cv::Vec3b>(image.rows * (2 * band + 1) / 6, image.cols / 2);
        const cv::Scalar want = pageColour(expected[band]);
        // Both sides are in blue, green, red order. The tolerance of 12 allows for JPEG loss and
        // is small beside the differences between the page colours.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c], want[c], 12) << "channel " << c;
    }
    // Each source page is 200 x 260, so three of them stacked have a height of 3 x 1.3 = 3.9 times
    // the width.
    EXPECT_NEAR(double(image.rows) / image.cols, 3 * 260.0 / 200.0, 0.05);

    sheet()->complete("com.example.save");
    ASSERT_TRUE(until([&] { return pagePicker() == nullptr; }, 5)) << "a completed share pops the picker";
}

TEST_F(PDFPagePickingTest, AnEleventhPageIsRefusedAndDeselectingStillWorks) {
    startTool(writeColourPDF(sandbox->root() / "Many.pdf", 11));
    auto picker = waitForPicker();
    ASSERT_TRUE(picker);
    for (long item = 0; item < 10; ++item) tapRow(*picker->collectionView, {0, item});
    EXPECT_EQ(nextTitle(*picker), "Merge(10)");
    // Item 10 is the eleventh page. The tap must raise the alert and leave the page unselected.
    tapRow(*picker->collectionView, {0, 10});
    EXPECT_EQ(alertText(), std::optional<std::string>("Up to 10 pages"));
    closeAlert();
    EXPECT_FALSE(picker->pages[10]->isSelected);
    // The limit is still reached here, so this tap shows that the limit check does not block
    // taking a page out of the selection.
    tapRow(*picker->collectionView, {0, 3});
    EXPECT_FALSE(picker->pages[3]->isSelected);
    EXPECT_EQ(nextTitle(*picker), "Merge(9)");
}

TEST_F(PDFPagePickingTest, ALockedPDFAsksForItsPasswordAndCancelOpensAnEmptyPicker) {
    const fs::path plain = writeColourPDF(sandbox->root() / "plain.pdf", 3);
    const fs::path guarded = sandbox->root() / "Guarded.pdf";
    // Outside passwords have any length; this one has seven characters.
    ASSERT_TRUE(DXQPDFFile::lock(plain, guarded, "secret7"));
    struct Case {
        std::string typed;
        long rows;
    };
    // The first case types the right password after a wrong one. The second, with nothing to type,
    // cancels the panel and expects a picker with no rows.
    for (const Case& c : {Case{"secret7", 3}, Case{"", 0}}) {
        SCOPED_TRACE(c.typed);
        startTool(guarded);
        ASSERT_TRUE(until([&] { return pinPanel() != nullptr; }));
        auto panel = pinPanel();
        EXPECT_EQ(panel->titleLabel->text(), "Unlock Document");
        EXPECT_EQ(panel->subTitleLabel->text(), "Enter PIN to unlock");
        for (char ch : std::string("wrong12")) panel->insertText(std::string(1, ch));
        driver.run(1);
        EXPECT_TRUE(panel->isAwaitingAnswer()) << "a wrong password leaves the panel open";
        // Removes the seven characters of "wrong12", so that the right password is not appended to
        // the wrong one.
        for (int i = 0; i < 7; ++i) panel->deleteBackward();
        if (c.typed.empty()) {
            panel->closeAction();
        } else {
            for (char ch : c.typed) panel->insertText(std::string(1, ch));
        }
        auto picker = waitForPicker();
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->collectionView->numberOfItems(0), c.rows);
        EXPECT_FALSE(nextEnabled(*picker));
        EXPECT_FALSE(pinPanel());
        // The picker must leave the stack before the next case, or waitForPicker would find this
        // one at once.
        navigation->popViewControllerAnimated(false);
        settle();
    }
}

TEST_F(PDFPagePickingTest, PagesAreDrawnAtTheFixedWidthAndBoundedInSize) {
    struct Case {
        double width, height;
        bool drawn;
        int rows;  // expected height at 960 wide
    };
    // The expected height is 960 x height / width: 960 x 792 / 612 is about 1242.4, and 960 x 595
    // / 842 about 678.4. The check allows one row for rounding.
    const Case cases[] = {
        {612, 792, true, 1242},      // letter
        {842, 595, true, 678},       // landscape A4
        {20, 14400, false, 0},       // 960 x 691,200 pixels: above the image limit
    };
    showHome();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const fs::path file = writeBoxPDF(sandbox->root() / "box.pdf", c.width, c.height);
        auto pdf = DXPDFDocument::open(file);
        ASSERT_TRUE(pdf);
        auto image = DXPDFPageImage::renderImage(*pdf, 1);
        ASSERT_EQ(bool(image), c.drawn);
        if (image) {
            EXPECT_EQ(image->mat().cols, 960);
            EXPECT_NEAR(image->mat().rows, c.rows, 1);
        }
        EXPECT_FALSE(DXPDFPageImage::renderImage(*pdf, 2)) << "no such page";
    }
}

TEST_F(PDFPagePickingTest, AReusedRowShowsOnlyTheLatestPageAndTheCacheKeepsTen) {
    showHome();
    auto pdf = DXPDFDocument::open(writeColourPDF(sandbox->root() / "Rows.pdf", 12));
    ASSERT_TRUE(pdf);
    auto cache = std::make_shared<DXPDFPageImageCache>(DXPDFPageImage::kCacheCountLimit);
    std::vector<DXPDFPageImagePtr> pages;
    for (int n = 1; n <= 12; ++n) pages.push_back(std::make_shared<DXPDFPageImage>(pdf, "Rows", cache, n));
    auto cell = std::make_shared<DXPDFPagePickerViewCell>();
    cell->configure(pages[0]);
    // The cell is given page 7 without waiting for page 1, so the drawing of page 1 may finish
    // after the cell has moved on.
    cell->configure(pages[6]);
    // Waiting for two cached images makes sure that page 1 has been drawn as well. Only then can
    // the checks below show that it did not replace page 7.
    ASSERT_TRUE(until([&] { return cell->pageImageView->image() != nullptr && cache->count() == 2; }, 10));
    settle();
    EXPECT_EQ(cell->indexLabel->text(), "7");
    const cv::Mat shown = cell->pageImageView->image()->uprightBGRA();
    const cv::Vec4b px = shown.at<cv::Vec4b>(shown.rows / 2, shown.cols / 2);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c], pageColour(7)[c], 12) << "channel " << c;
    // Twelve pages pass through a cache limited to ten. The count is read right after the loop, so
    // the test relies on each load having finished when its call returns.
    for (const auto& page : pages) page->loadImage(false, nullptr);
    EXPECT_EQ(cache->count(), 10u);
}

}  // namespace
