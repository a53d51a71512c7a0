#pragma once
// Fixtures of the crop tests: photos of a page on a desk, documents holding
// them, and a fixture that shows the crop screen in the app's navigation
// controller with analytics recorded.

#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "AppFrame/Toolbox/DXBaseNavigationController.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Model/DXImageFolderAgg.h"
#include "Model/tests/ModelTestSupport.h"
#include "Modules/Scan/Crop/DXScanCropViewController.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <opencv2/imgproc.hpp>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace croptest {

// Corners of the page in a photo, row by row: top left, top right, bottom
// left, bottom right.
using Corners = std::array<pf::Point, 4>;

// A tilted light page with dark text lines on a darker desk.
inline pf::ImagePtr pagePhoto(int width, int height, const Corners& c, cv::Scalar page = {235, 235, 235, 255},
                              cv::Scalar desk = {60, 80, 100, 255}) {
    cv::Mat m(height, width, CV_8UC4, desk);
    std::vector<cv::Point> poly{{int(c[0].x), int(c[0].y)}, {int(c[1].x), int(c[1].y)},
                                {int(c[3].x), int(c[3].y)}, {int(c[2].x), int(c[2].y)}};
    cv::fillConvexPoly(m, poly, page, cv::LINE_AA);
    for (int line = 1; line < 8; ++line) {
        double t = line / 9.0;
        cv::Point a(int(c[0].x + (c[2].x - c[0].x) * t + 40), int(c[0].y + (c[2].y - c[0].y) * t));
        cv::Point b(int(c[1].x + (c[3].x - c[1].x) * t - 40), int(c[1].y + (c[3].y - c[1].y) * t));
        cv::line(m, a, b, cv::Scalar(30, 30, 30, 255), std::max(2, width / 300), cv::LINE_AA);
    }
    return pf::Image::fromMat(m);
}

inline DXImageFolderImageInfoObjPtr recordWithCorners(const Corners& c) {
    auto info = std::make_shared<DXImageFolderImageInfoObj>();
    info->setTopLeft(c[0]);
    info->setTopRight(c[1]);
    info->setBottomLeft(c[2]);
    info->setBottomRight(c[3]);
    info->setFilterType(1);
    return info;
}

inline bool addPage(const DXImageFolderAggPtr& doc, const pf::ImagePtr& photo, const DXImageFolderImageInfoObjPtr& info) {
    std::optional<bool> ok;
    doc->addWithOriginalImage(photo, photo, info, [&](bool r) { ok = r; });
    return modeltest::runUntil([&] { return ok.has_value(); }) && *ok;
}

struct RecordingCropDelegate : DXScanCropViewControllerDelegate {
    int updates = 0, cancels = 0, closes = 0, finished = 0;
    void onCropEditCancel(DXScanCropViewController&) override { ++cancels; }
    void onCropEditClose(DXScanCropViewController&) override { ++closes; }
    void onCropEditUpdateModel() override { ++updates; }
    void onScanFlowFinished() override { ++finished; }
};

class CropScreenTest : public fwtest::UITest {
protected:
    static constexpr int kPhotoWidth = 1200, kPhotoHeight = 1600;
    static constexpr Corners kCorners{{{200, 250}, {1000, 300}, {250, 1300}, {950, 1350}}};

    void SetUp() override {
        fwtest::UITest::SetUp();
        DXKVPool::install();
        DXAnalyticsService::shared().reset();
        DXToast2::resetForTesting();
        DXScanCropViewController::previewOpener() = nullptr;
        doc = DXImageFolderAgg::createWithIsDraft(true, "");
    }
    void TearDown() override {
        // Page loads and detection run on global queues; in virtual time the
        // loop reaches a timer only once none of them is in flight, so none
        // outlives the test.
        bool passed = false;
        pf::DispatchQueue::main()->asyncAfter(0.5, [&passed] { passed = true; });
        pf::RunLoop::main().runUntil([&passed] { return passed; });
        modeltest::settle();
        fwtest::UITest::TearDown();
    }

    void addPages(int n, cv::Scalar page = {235, 235, 235, 255}) {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(addPage(doc, pagePhoto(kPhotoWidth, kPhotoHeight, kCorners, page), recordWithCorners(kCorners)));
        modeltest::settle();
    }

    // Pushes the crop screen over a first screen and waits for its pages.
    void showCrop(long mode, long initializeCount = 0) {
        first = std::make_shared<pf::ViewController>();
        nav = std::make_shared<DXBaseNavigationController>(first);
        window->setRootViewController(nav);
        crop = std::make_shared<DXScanCropViewController>(doc, initializeCount, mode, false);
        crop->delegate = recorder;
        nav->pushViewController(crop, false);
        driver.settle();
        ASSERT_TRUE(waitForCurrentPage());
        driver.run(DXScanCropViewController::kBottomGuardSeconds);
        driver.settle();
    }

    // Waits until the current page's cell shows its photo. A cell loads its
    // photo in the background, and virtual-time runs do not wait for that, so
    // a test that moves to another page waits here before it reads the cell.
    bool waitForCurrentPage() {
        return modeltest::runUntil([&] {
            auto cell = crop->cellAt(crop->currentIndex());
            return !crop->modelItems().empty() && cell && cell->zoomableView()->image();
        });
    }

    bool tapBottom(int tag) { return driver.tap(crop->bottomButton(tag).get()); }

    std::vector<DXAnalyticsEvent> eventsNamed(const std::string& name) const {
        std::vector<DXAnalyticsEvent> out;
        for (const auto& e : DXAnalyticsService::shared().events())
            if (e.name == name) out.push_back(e);
        return out;
    }

    // The event was sent once, with at least these properties.
    void expectOneEvent(const std::string& name, const pf::Dictionary& properties) const {
        auto sent = eventsNamed(name);
        ASSERT_EQ(sent.size(), 1u) << name;
        for (const auto& [key, value] : properties) {
            auto it = sent[0].parameters.find(key);
            ASSERT_NE(it, sent[0].parameters.end()) << name << " lacks " << key;
            EXPECT_EQ(it->second, value) << name << " " << key;
        }
    }

    DXImageFolderAggPtr doc;
    std::shared_ptr<pf::ViewController> first;
    std::shared_ptr<DXBaseNavigationController> nav;
    std::shared_ptr<DXScanCropViewController> crop;
    std::shared_ptr<RecordingCropDelegate> recorder = std::make_shared<RecordingCropDelegate>();
};

}  // namespace croptest
