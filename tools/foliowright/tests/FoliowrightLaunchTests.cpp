// The app as the host starts it: the host's module list, the real entry
// point, no hook replaced. After the launch page hands over, the app's own
// components must be in place: its navigation controller, its look, the failure
// alert, and the widget fed from the library on disk.

#include "AppFrame/Delegate/AppHostCommandLine.h"
#include "AppFrame/Delegate/AppMain.h"
#include "AppFrame/Delegate/AppStandInViewController.h"
#include "AppFrame/Delegate/tests/AppLaunchFixture.h"
#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "AppFrame/Toolbox/DXBaseNavigationController.h"
#include "AppFrame/Widget/DXWidgetKitManager.h"
#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployer.h"
#include "Cellarbase/Sources/DevKit/Navigation/CustomNavigationController.h"
#include "Cellarbase/Sources/DevKit/NibLocalization/UIViewLocalize.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Model/DXImageFolderPathVal.h"
#include "Modules/Export/PDF/DXSharePDFTool.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/Plist.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Sandbox.h"
#include "Platform/Network/NetworkReachability.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/UITestDriver.h"
#include "tests/support/TempSandbox.h"
#include "tools/foliowright/FoliowrightModules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using pf::RunLoop;

// The tests compare this with the alert word for word, so a change to the app's message has to be
// made here too.
constexpr const char* kRefusedText = "This file cannot be imported.";

class FoliowrightLaunchTest : public fwtest::AppLaunchFixture {
protected:
    // The note is plain text, which the import refuses; two tests open it to bring up the alert.
    void SetUp() override {
        AppLaunchFixture::SetUp();
        note = sandbox.root() / "note.txt";
        pf::file::writeAtomically(note, "not a page");
    }

    // A library on disk as an earlier run left it: documents with one page
    // each, whose thumbnail holds JPEG bytes naming the document.
    void writeLibrary(const std::vector<std::string>& names) {
        // Call this before the launch. The order of names becomes the order of the folders in
        // config.plist, which the widget check relies on. A failed ASSERT in here leaves only this
        // helper, not the test that called it.
        const fs::path home = DXImageFolderPathVal::homeFolderPath();
        pf::Array entries;
        for (const auto& name : names) {
            fs::create_directories(home / name);
            pf::Dictionary args{{"version", 1}, {"imageNameAry", pf::Array{"P0"}}, {"P0", pf::Dictionary{}}};
            ASSERT_TRUE(pf::plist::writeFile(home / name / "args.plist", pf::Value(args)));
            // Despite the .png name the content starts with the JPEG marker FF D8. The document's
            // name follows it, so a copied thumbnail can be traced to its document.
            pf::file::writeAtomically(home / name / "P0_thumb.png", "\xFF\xD8 thumbnail of " + name);
            entries.push_back(pf::Dictionary{{"folderPath", name}});
        }
        ASSERT_TRUE(pf::plist::writeFile(home / "config.plist", pf::Value(pf::Dictionary{{"version", 3}, {"folders", entries}})));
    }

    static std::string opensFrom() {
        auto sent = opens();
        return sent.empty() ? "<none>" : sent.front().parameters.at("from").asString();
    }

    fs::path note;
};

// Sends a refused file and a widget link during the launch, then checks what stands afterwards:
// the root controller, the appearance settings, the widget's data on disk, and the preview with
// the alert above it.
TEST_F(FoliowrightLaunchTest, LaunchAssemblesTheAppsOwnComponents) {
    // The second name contains a space, so its widget link has to be escaped.
    writeLibrary({"Receipt", "Lease 2024"});
    AppModules::install(foliowrightModules());
    app = AppMain::launch();
    // Both arrive while the launch page still covers the window.
    app->openURL(pf::URL::fileURL(note), {});
    app->openURL(*pf::URL::parse(DXWidgetKitManager::widgetLinkForName("Lease 2024")), {});
    RunLoop::main().runFor(1.0);

    // The root is the app's navigation controller, around the home screen.
    auto root = AppMainDelegate::rootNavigationController();
    ASSERT_TRUE(std::dynamic_pointer_cast<DXBaseNavigationController>(root));
    // The upcast only gives both sides the same pointer type; the window must hold this very
    // controller.
    EXPECT_EQ(app->window()->rootViewController(), std::static_pointer_cast<pf::ViewController>(root));
    EXPECT_EQ(root->viewControllers().front()->className(), "DXHomeViewController");
    EXPECT_TRUE(pf::NetworkReachability::shared().isMonitoring());

    // The look the appearance defaults give.
    EXPECT_TRUE(UIViewLocalize::isReplaced());
    EXPECT_EQ(DXToast2::loadingAnimationName, "basic_anim_loading");
    EXPECT_EQ(DXToast2::successAnimationName, "basic_anim_done");
    EXPECT_EQ(DXToast2::loadingBackgroundColor, *pf::Color::named("fill_neutrals_0_50"));
    EXPECT_EQ(DXToast2::alertTintColor, *pf::Color::named("fill_primary"));
    // Compared with the localized text, so the check does not depend on the language in use.
    EXPECT_EQ(DXToast2::alertActionTitle, UIViewLocalize::localized("OK"));
    ASSERT_TRUE(CustomNavigationController::closeItemImage);
    auto close = pf::Image::named("basic_close");
    ASSERT_TRUE(close);
    // Only the sizes are compared, not the pixels.
    EXPECT_EQ(CustomNavigationController::closeItemImage->size(), close->size());
    EXPECT_FALSE(CustomNavigationController::statusBarStyle.has_value());

    // The widget data comes from the library, pictures included.
    auto widget = DXWidgetKitDataCenter::loadWidgetData();
    // Asserted, because the lines below index both entries.
    ASSERT_EQ(widget.size(), 2u);
    // Pictures are named by position, 0.jpg and 1.jpg, not after the document; in the link the
    // space becomes %20.
    EXPECT_EQ(widget[0], (DXDocumentWidgetData{"Receipt", "0.jpg", "dxwidget://preview?name=Receipt"}));
    EXPECT_EQ(widget[1], (DXDocumentWidgetData{"Lease 2024", "1.jpg", "dxwidget://preview?name=Lease%202024"}));
    // The thumbnail's bytes must arrive unchanged. A missing file reads as empty text and fails
    // the comparison.
    EXPECT_EQ(pf::file::readText(DXWidgetKitDataCenter::containerURL() / "1.jpg").value_or(""),
              "\xFF\xD8 thumbnail of Lease 2024");

    // The widget link opened its document's preview in the app's navigation
    // controller, and the refused file's alert stands over it.
    auto preview = std::dynamic_pointer_cast<DXBaseNavigationController>(root->presentedViewController());
    ASSERT_TRUE(preview);
    auto* shown = dynamic_cast<AppStandInViewController*>(preview->topViewController().get());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->className(), "DXPreviewController");
    EXPECT_EQ(shown->subject(), "Lease 2024");
    EXPECT_EQ(opensFrom(), "widget");

    // The alert is looked up on the preview and not on the root, which already presents the
    // preview: root, preview, alert form one chain.
    auto alert = std::dynamic_pointer_cast<pf::AlertController>(preview->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), std::optional<std::string>(kRefusedText));
    pf::UITestDriver driver(app->window());
    // Having an alert object is not enough; its text must also be found in the window.
    EXPECT_TRUE(driver.findByText(kRefusedText));
}

// Starts without writing a library, so the quick action has to work with no documents.
TEST_F(FoliowrightLaunchTest, QuickActionPresentsTheCameraInTheAppsNavigationController) {
    AppModules::install(foliowrightModules());
    app = AppMain::launch();
    bool answered = false;
    // The handler writes to a local variable, so the run loop is run while the test is still in
    // scope.
    app->performActionForShortcutItem({AppMainDelegate::kShortcutPhotoCapture, ""}, [&](bool ok) { answered = ok; });
    RunLoop::main().runFor(1.0);
    EXPECT_TRUE(answered);
    auto camera = std::dynamic_pointer_cast<DXBaseNavigationController>(
        AppMainDelegate::rootNavigationController()->presentedViewController());
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->topViewController()->className(), "DXScanMainCameraViewController");
    EXPECT_EQ(camera->modalPresentationStyle(), pf::ModalPresentationStyle::FullScreen);
    EXPECT_EQ(opensFrom(), "3DTouch");
}

// Goes through the command line instead of AppMain and reads the alert from the printed view tree.
TEST_F(FoliowrightLaunchTest, HostShowsTheRefusedFileAlertInItsViewTree) {
    std::ostringstream out, err;
    ASSERT_EQ(AppHostCommandLine::run({"--open", note.string(), "--tree"}, out, err, foliowrightModules()),
              AppHostCommandLine::kExitOK)
        << err.str();
    // The quotes are part of the search, so the text must stand as a complete string in the tree
    // and not inside a longer one.
    EXPECT_NE(out.str().find(std::string("\"") + kRefusedText + "\""), std::string::npos) << out.str();
    // The host installed every module of its list, in order.
    std::vector<std::string> names;
    // The expected names come from the list itself, so a new module needs no change here. The size
    // check below keeps an almost empty list from passing.
    for (const auto& module : foliowrightModules()) names.push_back(module.name);
    EXPECT_EQ(AppModules::installed(), names);
    EXPECT_GE(names.size(), 2u);
}

// Runs a home tool as a user would, with a script that picks the file, and checks that the PDF is
// written. A second run asks for a tool that does not exist.
TEST_F(FoliowrightLaunchTest, HostRunsTheImageToPDFToolThroughItsPicker) {
    const fs::path png = sandbox.root() / "receipt.png";
    ASSERT_TRUE(pf::Image::fromMat(cv::Mat(240, 320, CV_8UC4, cv::Scalar(20, 60, 200, 255)))->writePNG(png));
    const fs::path script = sandbox.root() / "tool.txt";
    // One command to a line: pick this file, then wait 2 to give the conversion time before the
    // host ends.
    pf::file::writeAtomically(script, "pick " + png.string() + "\nwait 2\n");
    std::ostringstream out, err;
    ASSERT_EQ(AppHostCommandLine::run({"--real-time", "--tool", "onConvertImageToPDF", "--script", script.string()},
                                      out, err, foliowrightModules()),
              AppHostCommandLine::kExitOK)
        << err.str();
    // The name is built from the picked file: receipt.png gives receipt-Foliowright.pdf.
    EXPECT_TRUE(fs::exists(DXSharePDFTool::pdfFolderPath() + "/receipt-Foliowright.pdf"));

    std::ostringstream out2, err2;
    // An unknown tool name must end in failure with a reason; separate streams keep the first
    // run's output out of this check.
    EXPECT_EQ(AppHostCommandLine::run({"--tool", "onNothing"}, out2, err2, foliowrightModules()),
              AppHostCommandLine::kExitFailure);
    EXPECT_NE(err2.str().find("no home tool"), std::string::npos) << err2.str();
}

}  // namespace

namespace {

// Merges two pages of a four-page PDF into one long picture and tells from the colours which pages
// were used and in what order.
TEST_F(FoliowrightLaunchTest, HostRunsThePDFToLongImageToolOnAPickedPDF) {
    // A four-page PDF made by the app's own maker, its pages in four colours.
    const cv::Scalar colours[] = {{200, 40, 40, 255}, {40, 200, 40, 255}, {40, 40, 200, 255}, {200, 200, 40, 255}};
    ASSERT_TRUE(DXSharePDFTool::shared()
                    .createPDF(
                        [&](std::int64_t i) {
                            // The maker asks for pages by index from 0. Indexes 0 to 3 give a
                            // coloured page, and 4 gives the end mark, which also keeps colours[i]
                            // within its four entries.
                            return i < 4 ? DXSharePDFTool::PageData::withImage(
                                               pf::Image::fromMat(cv::Mat(130, 100, CV_8UC4, colours[i])))
                                         : DXSharePDFTool::PageData::end();
                        },
                        "Minutes.pdf", nullptr, std::nullopt, 0, 0)
                    .first);
    const fs::path pdf = sandbox.root() / "Minutes.pdf";
    // Copied out of the app's PDF folder, so the tool works on a picked file from elsewhere.
    fs::copy_file(DXSharePDFTool::pdfFolderPath() + "/Minutes.pdf", pdf);
    const fs::path script = sandbox.root() / "longimage.txt";
    // Page 3 is tapped before page 1, yet page 1 is expected on top, so the order must follow the
    // document and not the taps. The 2 in the button's title is the number of pages chosen.
    pf::file::writeAtomically(script, "pick " + pdf.string() + "\nwait 2\ntap 3\ntap 1\ntap Merge(2)\nwait 3\n");
    std::ostringstream out, err;
    ASSERT_EQ(AppHostCommandLine::run({"--tool", "onConvertPDFToLongImage", "--script", script.string()}, out,
                                      err, foliowrightModules()),
              AppHostCommandLine::kExitOK)
        << err.str();
    // The result takes the PDF's name with a new extension.
    const fs::path jpeg = pf::Sandbox::shared().caches() / "temp" / "Minutes.jpeg";
    auto image = pf::Image::fromFile(jpeg);
    ASSERT_TRUE(image) << out.str();
    const cv::Mat px = image->uprightBGRA();
    EXPECT_EQ(px.cols, 960);
    // Pages 1 and 3, top to bottom.
    const cv::Vec4b top = px.at<cv::Vec4b>(px.rows / 4, px.cols / 2), bottom = px.at<cv::Vec4b>(3 * px.rows / 4, px.cols / 2);
    // Page 1 has 200 in the first channel and page 3 has 200 in the third; swapped pages would
    // give about 40 in both checks. The margin of 12 allows for JPEG loss.
    EXPECT_NEAR(top[0], 200, 12);
    EXPECT_NEAR(bottom[2], 200, 12);
}

}  // namespace
