/*
 * Drives the home's conversion and locking tools from the tap to the finished PDF. Each test makes
 * its source files in the sandbox, taps a tool, answers the document picker and then polls for a
 * share sheet, an export picker or an alert. The results are read back with poppler and the qpdf
 * command, independently of the code that wrote them. Sheets all appear on the one navigation
 * controller, so a test has to dismiss one before it starts the next tool. The soffice and qpdf
 * commands must be on the path.
 */
#include "Modules/Export/PDF/DXQPDFFile.h"
#include "Modules/Export/PDF/DXSharePDFTool.h"
#include "Modules/Home/tests/HomeTestSupport.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/SystemSheets.h"

#include <opencv2/imgcodecs.hpp>
#include <poppler-document.h>
#include <poppler-page.h>

#include <fstream>

using namespace hometest;
namespace fs = std::filesystem;

namespace {

// Helpers for one tool run, used in the order openTools, tapTool, pick and until. They find
// sheets, alerts and panels anew on each call, so they can be polled while the screen changes.
class ToolsTest : public HomeTest {
protected:
    // Uses the overload without options, as the tools work on picked files and need no documents
    // in the library.
    void openTools() {
        showHome();
        home->onGoToToolsPart();
        driver.run(0.5);
    }
    // Buttons are matched by action name. A name without a button taps nothing, which shows up in
    // the next pick as a missing picker.
    void tapTool(const std::string& action) {
        for (auto& [name, button] : home->toolButtons)
            if (name == action) ASSERT_TRUE(driver.tap(button.get())) << action;
    }
    // Answers the document picker the tool presented.
    void pick(const std::vector<fs::path>& files) {
        // Gives the tool time to present its picker before it is looked for.
        driver.run(0.5);
        auto picker = std::dynamic_pointer_cast<pf::DocumentPickerViewController>(navigation->presentedViewController());
        ASSERT_TRUE(picker) << "no document picker";
        std::vector<pf::URL> urls;
        for (auto& f : files) urls.push_back(pf::URL::fileURL(f));
        picker->pick(urls);
    }
    // Null both when nothing is presented and when the sheet is of another type, so waiting on it
    // also waits for an earlier sheet to be replaced.
    template <class T>
    std::shared_ptr<T> presented() { return std::dynamic_pointer_cast<T>(navigation->presentedViewController()); }
    // Each check first moves the driver's clock on by 0.05 s, so animations and timers advance
    // while background work is awaited. The result has to be asserted, since running out of time
    // is reported only through it.
    bool until(const std::function<bool()>& done, double seconds = 60) {
        return pf::RunLoop::main().runUntil([&] { driver.run(0.05); return done(); }, seconds);
    }
    // Prefers the message and falls back to the title for alerts that have only that.
    std::optional<std::string> alertText() {
        auto* alert = driver.topAlert();
        if (!alert) return std::nullopt;
        return alert->message() ? alert->message() : alert->alertTitle();
    }
    // The source file converted by the office suite itself, beside it; the
    // target is "extension:'filter'".
    fs::path officeFile(const fs::path& source, const std::string& target) {
        // Runs with a profile inside the sandbox, so it neither uses nor locks the user's own.
        // Without an output directory the result goes to the current one, hence the cd. Only the
        // file name is passed, so the source has to lie directly in the sandbox root.
        const std::string make = "cd '" + sandbox->root().string() + "' && soffice -env:UserInstallation=file://" +
                                 (sandbox->root() / "profile").string() + " --headless --convert-to " + target + " '" +
                                 source.filename().string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(make.c_str()), 0) << make;
        // The extension is the part of the target before the colon: "docx:'MS Word 2007 XML'" with
        // Quarterly.html gives Quarterly.docx.
        return source.parent_path() / (source.stem().string() + "." + target.substr(0, target.find(':')));
    }
    // Searches the view tree each time, because the panel may appear or be replaced between calls.
    // Returns null while there is none.
    std::shared_ptr<DXPreviewPasswordView> pinPanel() {
        auto found = driver.findAll([](pf::View& v) { return v.className() == "DXPreviewPasswordView"; });
        if (found.empty()) return nullptr;
        return std::static_pointer_cast<DXPreviewPasswordView>(found.front()->shared_from_this());
    }
};

// Page sizes in points, 72 to the inch. A file that cannot be read or is locked gives an empty
// list, so callers check the size before they index.
std::vector<poppler::rectf> pageBoxes(const fs::path& path) {
    std::vector<poppler::rectf> boxes;
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path.string()));
    if (!doc || doc->is_locked()) return boxes;
    // create_page hands over ownership of the page, so a temporary unique_ptr frees it once its
    // rectangle has been copied.
    for (int i = 0; i < doc->pages(); ++i) boxes.push_back(std::unique_ptr<poppler::page>(doc->create_page(i))->page_rect());
    return boxes;
}

}  // namespace

TEST_F(ToolsTest, ImageToPDFGivesOnePageOfTheImageSizeOrRefusesThinImages) {
    openTools();
    struct Case { const char* file; int w, h; bool ok; };
    // One pixel becomes one point: the 300 by 200 image has to give a page of 300 by 200. The
    // image one pixel wide has to end in an alert instead.
    const Case cases[] = {{"receipt.png", 300, 200, true}, {"photo.webp", 120, 90, true}, {"thin.png", 1, 500, false}};
    for (const auto& c : cases) {
        const fs::path file = sandbox->root() / c.file;
        // Rows come before columns in cv::Mat, so the height is passed first.
        cv::Mat img(c.h, c.w, CV_8UC3, cv::Scalar(30, 90, 160));
        ASSERT_TRUE(cv::imwrite(file.string(), img, {cv::IMWRITE_WEBP_QUALITY, 90}));
        tapTool("onConvertImageToPDF");
        pick({file});
        if (c.ok) {
            ASSERT_TRUE(until([&] { return presented<pf::ActivityViewController>() != nullptr; })) << c.file;
            // The output is named after the source without its extension, plus a fixed suffix, in
            // the shared PDF folder.
            const fs::path pdf = DXSharePDFTool::pdfFolderPath() + "/" + file.stem().string() + "-Foliowright.pdf";
            auto boxes = pageBoxes(pdf);
            ASSERT_EQ(boxes.size(), 1u) << c.file;
            EXPECT_DOUBLE_EQ(boxes[0].width(), c.w);
            EXPECT_DOUBLE_EQ(boxes[0].height(), c.h);
            presented<pf::ActivityViewController>()->cancel();
        } else {
            ASSERT_TRUE(until([&] { return alertText().has_value(); })) << c.file;
            EXPECT_EQ(*alertText(), "some errors happened");
            // Closes the alert, so that alertText cannot pick it up again in a later wait.
            driver.tapAlertAction(driver.topAlert()->actions().front().title);
        }
        driver.run(1);
    }
}

TEST_F(ToolsTest, LockPdfWritesACopyThatNeedsThePIN) {
    openTools();
    // An open PDF, then one already locked with a password to unlock first.
    ASSERT_TRUE(DXSharePDFTool::shared().createPDF(
        [](std::int64_t i) {
            // The page source is called with rising indexes until it returns end: 0 and 1 give a
            // page each, and 2 finishes the file.
            return i < 2 ? DXSharePDFTool::PageData::withImage(pf::Image::fromMat(cv::Mat(100, 80, CV_8UC4, cv::Scalar::all(200))))
                         : DXSharePDFTool::PageData::end();
        }, "source.pdf", nullptr, std::nullopt, 0, 0).first);
    const fs::path plain = sandbox->root() / "statement.pdf", guarded = sandbox->root() / "guarded.pdf";
    // Copied out of the PDF folder, because the locked output is written there under the name of
    // the picked file.
    fs::copy_file(DXSharePDFTool::pdfFolderPath() + "/source.pdf", plain);
    ASSERT_TRUE(DXQPDFFile::lock(plain, guarded, "secret7"));

    struct Case { fs::path file; std::string password; };
    // An empty password marks the file that should go straight to choosing a PIN, with no unlock
    // step.
    const Case cases[] = {{plain, ""}, {guarded, "secret7"}};
    for (const Case& c : cases) {
        tapTool("onEditLockPdf");
        pick({c.file});
        if (!c.password.empty()) {
            ASSERT_TRUE(until([&] { return pinPanel() != nullptr; }));
            EXPECT_EQ(pinPanel()->titleLabel->text(), std::optional<std::string>("Unlock Document"));
            for (char ch : c.password) pinPanel()->insertText(std::string(1, ch));
            driver.run(1);
        }
        // Waits for the title and not just for a panel, since for the guarded file the unlock
        // panel may still be showing.
        ASSERT_TRUE(until([&] { return pinPanel() && pinPanel()->titleLabel->text() == std::optional<std::string>("Lock Document"); }));
        for (char ch : std::string("1234")) pinPanel()->insertText(std::string(1, ch));
        driver.run(1);
        // The PIN is entered a second time to confirm it. The pause before this lets the panel
        // move on to the second entry.
        for (char ch : std::string("1234")) pinPanel()->insertText(std::string(1, ch));
        ASSERT_TRUE(until([&] { return presented<pf::DocumentPickerViewController>() != nullptr; }));
        auto exporter = presented<pf::DocumentPickerViewController>();
        EXPECT_EQ(exporter->mode(), pf::DocumentPickerMode::ExportToService);
        // Unlike the conversions, locking keeps the file name unchanged. Only the folder differs.
        const fs::path out = DXSharePDFTool::pdfFolderPath() + "/" + c.file.filename().string();
        ASSERT_EQ(exporter->exportURLs().size(), 1u);
        EXPECT_EQ(exporter->exportURLs()[0].filePath(), out);
        // qpdf exits with a non-zero status if it cannot open the file, so this passes only while
        // the copy refuses an empty password. The next check shows that the new PIN opens it, also
        // for the file that had another password before.
        EXPECT_NE(std::system(("qpdf --check '" + out.string() + "' >/dev/null 2>&1").c_str()), 0);
        EXPECT_EQ(std::system(("qpdf --check --password=1234 '" + out.string() + "' >/dev/null 2>&1").c_str()), 0);
        exporter->cancel();
        driver.run(1);
    }
}

TEST_F(ToolsTest, WordToPDFSharesTheConvertedFileAndRefusesJunk) {
    openTools();
    // A real .docx, made by the office suite itself from a small page.
    const fs::path html = sandbox->root() / "Quarterly.html";
    // The temporary stream closes at the end of the statement, so the file is fully written before
    // the office suite reads it.
    std::ofstream(html) << "<html><body><h1>Quarterly</h1><p>Figures.</p></body></html>";
    const fs::path docx = officeFile(html, "docx:'MS Word 2007 XML'");
    ASSERT_TRUE(fs::exists(docx));

    tapTool("onConvertDocToPDF");
    pick({docx});
    // Allows 240 seconds instead of the usual 60, because the conversion goes through the office
    // suite.
    ASSERT_TRUE(until([&] { return presented<pf::ActivityViewController>() != nullptr; }, 240));
    const fs::path pdf = DXSharePDFTool::pdfFolderPath() + "/Quarterly-Foliowright.pdf";
    auto boxes = pageBoxes(pdf);
    ASSERT_GE(boxes.size(), 1u);
    // A text document has to come out in portrait. The exact paper size is left open.
    EXPECT_GT(boxes[0].height(), boxes[0].width());
    // Finishing the share with an activity, where other tests cancel it, is what the share event
    // counted below depends on.
    presented<pf::ActivityViewController>()->complete("com.apple.UIKit.activity.Mail");
    driver.run(1);
    EXPECT_EQ(count("dx_7_1_toPDF_convert_start"), 1);
    EXPECT_EQ(count("dx_7_1_toPDF_convert_succ"), 1);
    EXPECT_EQ(count("dx_7_1_toPDF_share_clieck"), 1);

    // A file gone before the conversion starts.
    const fs::path gone = sandbox->root() / "gone.docx";
    tapTool("onConvertDocToPDF");
    pick({gone});
    ASSERT_TRUE(until([&] { return alertText().has_value(); }, 240));
    EXPECT_EQ(*alertText(), "Import failed, file do not exists or support");
    EXPECT_EQ(count("dx_7_1_toPDF_convert_fail"), 1);
}

TEST_F(ToolsTest, PowerPointToPDFKeepsEverySlideAtItsOwnLandscapeSize) {
    openTools();
    // A real .pptx of two 28 × 15.75 cm slides, made by the office suite from a flat presentation.
    const fs::path flat = sandbox->root() / "Deck.fodp";
    // Both slides use the single page layout of 28 by 15.75 cm without margins, so both pages of
    // the PDF can be checked against the same size.
    std::ofstream(flat) << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:automatic-styles><style:page-layout style:name="PM1"><style:page-layout-properties fo:margin-top="0cm" fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width="28cm" fo:page-height="15.75cm" style:print-orientation="landscape"/></style:page-layout></office:automatic-styles>
<office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1"/></office:master-styles>
<office:body><office:presentation>
<draw:page draw:name="p1" draw:master-page-name="Default"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>Quarterly figures</text:p></draw:text-box></draw:frame></draw:page>
<draw:page draw:name="p2" draw:master-page-name="Default"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>Outlook</text:p></draw:text-box></draw:frame></draw:page>
</office:presentation></office:body></office:document>
)";
    const fs::path pptx = officeFile(flat, "pptx:'Impress MS PowerPoint 2007 XML'");
    ASSERT_TRUE(fs::exists(pptx));

    tapTool("onConvertPptToPDF");
    pick({pptx});
    ASSERT_TRUE(until([&] { return presented<pf::ActivityViewController>() != nullptr; }, 240));
    const fs::path pdf = DXSharePDFTool::pdfFolderPath() + "/Deck-Foliowright.pdf";
    auto shared = presented<pf::ActivityViewController>()->activityItems();
    ASSERT_EQ(shared.size(), 1u);
    // The sheet has to receive the file's URL, not its data or a text, for the path to be
    // compared.
    ASSERT_TRUE(std::holds_alternative<pf::URL>(shared[0]));
    EXPECT_EQ(std::get<pf::URL>(shared[0]).filePath(), pdf);
    auto boxes = pageBoxes(pdf);
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        // Centimetres to points by way of inches: 28 / 2.54 * 72 is about 793.7, and 15.75 gives
        // about 446.5. One point of tolerance absorbs rounding in the two conversions.
        EXPECT_NEAR(box.width(), 28 / 2.54 * 72, 1.0);
        EXPECT_NEAR(box.height(), 15.75 / 2.54 * 72, 1.0);
    }
    EXPECT_EQ(std::system(("qpdf --check '" + pdf.string() + "' >/dev/null 2>&1").c_str()), 0);
    presented<pf::ActivityViewController>()->cancel();
    driver.run(1);
    EXPECT_EQ(count("dx_7_1_toPDF_convert_start"), 1);
    EXPECT_EQ(count("dx_7_1_toPDF_convert_succ"), 1);
    // Every event of the flow says which tool ran.
    for (const auto& e : DXAnalyticsService::shared().events())
        if (e.name.rfind("dx_7_1_toPDF", 0) == 0) EXPECT_EQ(e.parameters.at("format").asString(), "ppt") << e.name;
}
