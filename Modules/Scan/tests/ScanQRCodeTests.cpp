// QR-code mode on the scan screen: a filmed code opens its result by itself,
// album photos with several codes or none, and the result screen's links.

#include "Modules/Scan/ScanMode/QRCodeMode/DXScanQRCodeModeController.h"
#include "Modules/Scan/ScanMode/QRCodeMode/DXScanQRCodeReader.h"
#include "Modules/Scan/ScanMode/QRCodeMode/DXScanQRCodeResultViewController.h"
#include "Platform/Photos/PHAsset.h"
#include "Platform/UI/SystemSheets.h"
#include "Modules/Scan/tests/ScanScreenTestSupport.h"
#include "Modules/Scan/Import/DXScanImportModuleApi.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

// A light desk picture with the codes of `texts` printed side by side.
cv::Mat codesPicture(const std::vector<std::string>& texts, int side = 220) {
    // The canvas is 1200 pixels wide and 900 high. With the default side the codes start at x =
    // 40, 380 and 720, so three fit when each is 220 pixels wide. A fourth would start at 1060 and
    // reach past the right edge, where taking the cv::Rect region throws.
    cv::Mat m(900, 1200, CV_8UC4, cv::Scalar(200, 205, 210, 255));
    int x = 40;
    for (const auto& t : texts) {
        auto code = DXScanQRCodeReader::encode(t, side);
        EXPECT_TRUE(code);
        // EXPECT_TRUE records a failure but lets the test go on, so this check keeps a null code
        // from being dereferenced.
        if (!code) continue;
        cv::Mat c = code->uprightBGRA();
        c.copyTo(m(cv::Rect(x, 300, c.cols, c.rows)));
        x += side + 120;
    }
    return m;
}

class ScanQRCodeTest : public scantest::ScanScreenTest {
protected:
    std::shared_ptr<DXScanQRCodeModeController> showQRMode() { return showMode<DXScanQRCodeModeController>("QR Code"); }
    // Searches a copy of the event list from the back, so the entry nearest the end wins. The
    // pointer leads into `keep`, which the next call replaces, so read the result before calling
    // again.
    const DXAnalyticsEvent* lastEvent(const std::string& name) {
        keep = DXAnalyticsService::shared().events();
        for (auto it = keep.rbegin(); it != keep.rend(); ++it)
            if (it->name == name) return &*it;
        return nullptr;
    }
    // The ASSERT inside leaves this helper but not the test that called it, so callers check the
    // outcome themselves.
    void importPhoto(const std::shared_ptr<DXScanQRCodeModeController>& mode, const cv::Mat& picture) {
        mode->onImportClick();
        driver.run(1);
        auto picker = DXScanImportModuleApi::shared()->currentPicker();
        ASSERT_TRUE(picker);
        picker->selectedAssetArray = {pf::PHAsset::makeImage("codes", pf::Image::fromMat(picture))};
        picker->saveImportPhotos();
        // Two endings count: found codes put up buttons, while a photo without codes ends with the
        // mode unpaused and no buttons. The result of the wait is not tested here; a timeout shows
        // in the caller's expectations.
        modeltest::runUntil([&] { return !mode->paused() || !mode->codeButtons().empty(); }, 30);
        driver.run(0.2);
    }

    std::vector<DXAnalyticsEvent> keep;
};

TEST_F(ScanQRCodeTest, AFilmedCodeIsFrozenWithOneButtonAndOpensItsResultAfterHalfASecond) {
    film(codesPicture({"https://example.org/menu"}));
    auto mode = showQRMode();
    ASSERT_TRUE(mode);
    EXPECT_TRUE(screen->cameraToolView()->captureButton()->isHidden());  // no auto capture for codes
    ASSERT_TRUE(deliverFrame());
    ASSERT_TRUE(modeltest::runUntil([&] { return !mode->codeButtons().empty(); }, 30));
    EXPECT_TRUE(mode->paused());
    EXPECT_EQ(mode->codeButtons().size(), 1u);
    auto* succ = lastEvent("dx_1_1_scan_qrcode_succ");
    ASSERT_TRUE(succ);
    EXPECT_EQ(succ->parameters.at("from").asString(), "scan");
    // Not yet at 0.4 s, open at 0.5 s; the overlay goes once the push ends.
    driver.run(0.4);
    EXPECT_EQ(nav->topViewController(), screen);
    // 0.4 + 0.2 = 0.6 s, just past the half-second mark. The result screen must be on top by now,
    // but the overlay is checked only after another second, when the push has ended.
    driver.run(0.2);
    auto result = std::dynamic_pointer_cast<DXScanQRCodeResultViewController>(nav->topViewController());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->shareText, "https://example.org/menu");
    driver.run(1);
    EXPECT_FALSE(mode->contentView()->superview());
    EXPECT_FALSE(mode->paused());
    // The result screen draws a fresh 540-pixel code that reads back.
    auto drawn = result->imageView()->image();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->pixelWidth(), 540);
    std::string error;
    auto again = DXScanQRCodeReader::decodeAll(drawn, error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->front().text, "https://example.org/menu");
}

TEST_F(ScanQRCodeTest, AlbumPhotosWithThreeCodesOrNoneAndCancel) {
    // The camera films an empty desk, so the codes counted below can only come from the imported
    // photo.
    film(codesPicture({}));
    auto mode = showQRMode();
    ASSERT_TRUE(mode);
    importPhoto(mode, codesPicture({"one", "two", "three"}));
    ASSERT_EQ(mode->codeButtons().size(), 3u);
    auto* succ = lastEvent("dx_1_1_scan_qrcode_succ");
    ASSERT_TRUE(succ);
    EXPECT_EQ(succ->parameters.at("total").asString(), "3");
    EXPECT_EQ(succ->parameters.at("from").asString(), "import");
    // One second is twice the delay after which a single filmed code opens, so an automatic
    // opening would show here.
    driver.run(1);
    EXPECT_EQ(nav->topViewController(), screen);  // several codes never open by themselves
    // Import does nothing while results are on screen; cancel clears them.
    mode->onImportClick();
    driver.run(0.5);
    EXPECT_FALSE(DXScanImportModuleApi::shared()->currentPicker());
    mode->onCancelClick();
    EXPECT_TRUE(mode->codeButtons().empty());
    EXPECT_FALSE(mode->paused());

    // This second import also proves that cancelling made import usable again, since the helper
    // asserts that a picker appears.
    importPhoto(mode, codesPicture({}));
    EXPECT_TRUE(driver.findByText(DXScanQRCodeModeController::kNotFound) || driver.topAlert());
    EXPECT_FALSE(mode->paused());
    EXPECT_TRUE(mode->codeButtons().empty());
}

TEST_F(ScanQRCodeTest, ResultScreenOpensAndSharesOnlyWebLinksAndCopiesAnyText) {
    film(codesPicture({}));
    auto mode = showQRMode();
    ASSERT_TRUE(mode);
    struct Case {
        std::string text;
        bool opens;
    };
    for (const Case& c : std::vector<Case>{{"https://example.org/a", true},
                                           {"http://example.org/b", true},
                                           {"plain words with spaces", false},
                                           {"file:///etc/passwd", false},
                                           {"javascript:alert(1)", false},
                                           {"tel:123", false}}) {
        // The list of opened addresses carries over from case to case, so each case compares its
        // growth and not its total.
        auto before = pf::Application::shared().openedURLs().size();
        auto result = DXScanQRCodeResultViewController::show(c.text, nullptr, *screen);
        driver.run(0.5);
        result->onOpenClick();
        result->onShareClick();
        driver.run(0.3);
        // Open and share have both been pressed by now. A web link must add exactly one address,
        // so sharing adds none; a refused text such as "tel:123" must leave the count as it was.
        EXPECT_EQ(pf::Application::shared().openedURLs().size(), before + (c.opens ? 1 : 0)) << c.text;
        EXPECT_EQ(dynamic_cast<pf::ActivityViewController*>(nav->presentedViewController().get()) != nullptr, c.opens)
            << c.text;
        if (auto sheet = std::dynamic_pointer_cast<pf::ActivityViewController>(nav->presentedViewController())) {
            // The sheet has to go before the result screen is used again and closed below.
            sheet->cancel();
            driver.run(0.5);
        }
        result->onTextClick();
        EXPECT_EQ(pf::Pasteboard::general().string(), c.text);
        result->onCloseClick();
        driver.run(0.5);
        // The next case shows its result from this same screen, so closing has to lead back here.
        EXPECT_EQ(nav->topViewController(), screen) << c.text;
    }
}

}  // namespace
