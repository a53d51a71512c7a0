// The camera tool bar: the stored flash mode and its cycle, the auto-capture
// toggle, their toasts and the delegate calls.

#include "AppFrame/KVPool/DXKVPool.h"
#include "Cellarbase/Sources/DevKit/Toast/DXTToast2View.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Modules/Scan/ScanMode/View/DXScanToolView.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <gtest/gtest.h>

namespace {

// Keeps each call with its "state" variant, so the type is checked along with the value: a flash
// change must hold a long and an auto-capture change a bool, as std::get throws on the other one.
// A call without "state" throws in at().
struct ToolRecorder : DXScanToolViewDelegate {
    std::vector<std::pair<long, std::variant<long, bool>>> calls;
    void toolActionTriggered(long action, const std::map<std::string, std::variant<long, bool>>& params) override {
        calls.emplace_back(action, params.at("state"));
    }
};

class DXScanToolViewTest : public fwtest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        DXKVPool::install();
        // The toast is reached through static functions, so one left over from an earlier test
        // could otherwise be read by toastText() here.
        DXToast2::resetForTesting();
    }
    // Stored values must be written before this call, since setupViews() already shows the stored
    // flash mode.
    std::shared_ptr<DXScanToolView> makeBar() {
        auto bar = pf::makeView<DXScanToolView>();
        root->view()->addSubview(bar);
        bar->setupViews(true);
        bar->setFrame(pf::Rect{0, 50, 390, 60});
        root->view()->layoutTree();
        return bar;
    }
    // An info view that has left the view tree counts as no toast, whatever text its label still
    // holds.
    std::string toastText() {
        auto info = DXToast2::infoView();
        return info && info->superview() ? info->textLabel()->text() : "";
    }
    bool flashShows(const std::shared_ptr<DXScanToolView>& bar, const char* image) {
        return bar->flashButton()->imageForState(pf::ControlStateNormal) == pf::Image::named(image);
    }
};

TEST_F(DXScanToolViewTest, FirstLaunchIsAutomaticFlashWithAutoCaptureOn) {
    auto bar = makeBar();
    EXPECT_EQ(bar->getCurrentFlashMode(), 2);
    EXPECT_TRUE(flashShows(bar, "scan_flash_auto"));
    // flashShows() would also be true if the asset were missing and both images were null; this
    // rules that out.
    EXPECT_NE(pf::Image::named("scan_flash_auto"), nullptr);
    // The fallback -1 is no mode, so reading 2 proves that the first display stored the default.
    EXPECT_EQ(DXKVPool::shared().int32ForKey("scan_flash_mode", -1), 2);
    EXPECT_TRUE(bar->isAutoCapture());
    EXPECT_EQ(toastText(), "") << "a refresh never toasts";
    // Horizontal: flash near the leading end, the toggle near the trailing end.
    EXPECT_EQ(bar->flashButton()->center().x, 32);
    // The inset runs to the button's centre: 390 - 32 = 358, so the 44-point button spans 336 to
    // 380.
    EXPECT_EQ(bar->captureButton()->center().x, 390 - 32);
    EXPECT_EQ(bar->flashButton()->bounds().size, (pf::Size{44, 44}));
}

TEST_F(DXScanToolViewTest, StoredModeIsShownAndTapsCycleOffOnAutomatic) {
    DXKVPool::shared().setInt32(0, "scan_flash_mode");
    auto bar = makeBar();
    EXPECT_TRUE(flashShows(bar, "scan_flash_off"));
    auto recorder = std::make_shared<ToolRecorder>();
    bar->delegate = recorder;
    // Changed behind the bar's back, so the refresh has to read the store again. Starting from 2
    // makes the first tap wrap round to 0, where the steps begin. The recorder is already
    // attached, so the final count of 3 also shows that a refresh tells the delegate nothing.
    DXKVPool::shared().setInt32(2, "scan_flash_mode");
    bar->refreshFlashButtonDisplay();

    struct Step {
        int mode;
        const char* image;
        const char* toast;
    } steps[] = {{0, "scan_flash_off", "Flash off"}, {1, "scan_flash_on", "Flash on"}, {2, "scan_flash_auto", "Flash Auto"}};
    for (const auto& s : steps) {
        driver.tap(bar->flashButton().get());
        EXPECT_EQ(bar->getCurrentFlashMode(), s.mode);
        EXPECT_TRUE(flashShows(bar, s.image)) << s.image;
        EXPECT_EQ(toastText(), s.toast);
        EXPECT_EQ(DXKVPool::shared().int32ForKey("scan_flash_mode", -1), s.mode);
        EXPECT_EQ(std::get<long>(recorder->calls.back().second), s.mode);
        EXPECT_EQ(recorder->calls.back().first, 0);
        driver.run(3);  // the toast goes before the next tap
    }
    EXPECT_EQ(recorder->calls.size(), 3u);
}

TEST_F(DXScanToolViewTest, HiddenFlashButtonIgnoresRefresh) {
    auto bar = pf::makeView<DXScanToolView>();
    root->view()->addSubview(bar);
    // Works before setupViews() because the button already exists then. The stored 1 differs from
    // the default 2, which tells a skipped refresh from one that ran.
    bar->setFlashButtonHidden(true);
    DXKVPool::shared().setInt32(1, "scan_flash_mode");
    bar->setupViews(false);
    EXPECT_EQ(bar->getCurrentFlashMode(), 2) << "never refreshed: the default";
    EXPECT_EQ(bar->flashButton()->imageForState(pf::ControlStateNormal), nullptr);
    EXPECT_EQ(DXKVPool::shared().int32ForKey("scan_flash_mode", -1), 1);
}

TEST_F(DXScanToolViewTest, ToggleFlipsStoresAndToastsEvenWithoutADelegate) {
    auto bar = makeBar();
    driver.tap(bar->captureButton().get());
    EXPECT_FALSE(bar->isAutoCapture());
    // The fallback is the opposite of the expected value, so false can only come from the store.
    EXPECT_FALSE(DXKVPool::shared().boolForKey("scan_capture_auto_enable", true));
    EXPECT_EQ(toastText(), "Auto capture off");
    driver.run(3);
    auto recorder = std::make_shared<ToolRecorder>();
    bar->delegate = recorder;
    driver.tap(bar->captureButton().get());
    EXPECT_TRUE(bar->isAutoCapture());
    EXPECT_EQ(toastText(), "Auto capture on");
    ASSERT_EQ(recorder->calls.size(), 1u);
    EXPECT_EQ(recorder->calls[0].first, 1);
    EXPECT_TRUE(std::get<bool>(recorder->calls[0].second));

    bar->setAutoCaptureButtonHidden(true);
    EXPECT_TRUE(bar->isAutoCapture()) << "hiding keeps the state";
    bar->setIsAutoCapture(false);
    // The second tap stored true, and with false as the fallback only that stored value can pass.
    EXPECT_TRUE(DXKVPool::shared().boolForKey("scan_capture_auto_enable", false)) << "setting directly is not stored";
}

}  // namespace
