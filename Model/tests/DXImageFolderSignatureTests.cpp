// Signatures, legacy annotations and the watermark copy of a document.

#include "Model/Annotation/DXWatermarkModel.h"
#include "Model/DXImageFolderAgg.h"
#include "Model/DXImageFolderPathVal.h"
#include "Model/tests/ModelTestSupport.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "Platform/Foundation/Plist.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Window.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Checks how a document stores, converts and clears signature pictures, how a watermark spreads
// between its pages, and which layout values the editor takes from the screen. The tests share one
// document built in memory with three page names, and hand it an image info object that carries a
// page's signature entries. Signature files go to disk while their entries stay in that info
// object until a test stores it in the document. Screen and application are process-wide, so they
// are put back after each test.
class SignatureTest : public ::testing::Test {
protected:
    // The three pages exist as names with empty info and have no picture files. A test that needs
    // a page's picture has to write or replace it first.
    void SetUp() override {
        doc = DXImageFolderAgg::createWithIsDraft(false, "");
        doc->setImageNameAry({"P0", "P1", "P2"});
        for (const char* p : {"P0", "P1", "P2"}) doc->modifiedInfoDict[p] = pf::Dictionary{};
    }
    void TearDown() override {
        // Pending work has to finish before the screen and application are reset, or it could
        // still run against the reset values.
        modeltest::settle();
        pf::Application::shared().reset();
        pf::Screen::main().reset();
    }
    fs::path folder() const { return fs::path(DXImageFolderPathVal::homeFolderPath()) / doc->name(); }

    // Declared before the document, so it is destroyed after it and the temporary folders outlive
    // the object that uses them.
    fwtest::TempSandbox sandbox;
    DXImageFolderAggPtr doc;
};

// An empty signatures dictionary counts as already upgraded: the list is empty and reading it does
// not create the signatures folder. Index 7 lies beyond the three pages and also gives an empty
// list.
TEST_F(SignatureTest, EmptySignaturesListNothingAndNeedNoUpgrade) {
    auto info = std::make_shared<DXImageFolderImageInfoObj>(pf::Dictionary{{"signatures", pf::Dictionary{}}});
    EXPECT_TRUE(doc->signatureListWithIndex(0, info).empty());
    EXPECT_FALSE(fs::exists(doc->signaturesFolderPath()));
    EXPECT_TRUE(doc->signatureListWithIndex(7, info).empty());
}

TEST_F(SignatureTest, LegacySignaturesOfAnyPositiveSizeBecomeItems) {
    struct Case {
        pf::Size screen;
        const char* rect;
        bool converts;
        pf::Rect frame;
    };
    // The stored rectangle is a fraction of the screen, so the frame is each part times the
    // screen's width or height. On 320 × 568, "{{0.5, 0.25}, {0.5, 0.5}}" gives x 160, y 142,
    // width 160 and height 284. A zero width or text that is not a rectangle yields no item.
    const Case cases[] = {
        {{400, 800}, "{{0.1, 0.2}, {1, 1}}", true, pf::Rect(40, 160, 400, 800)},
        {{400, 800}, "{{0.1, 0.2}, {0.5, 0.25}}", true, pf::Rect(40, 160, 200, 200)},
        {{320, 568}, "{{0.5, 0.25}, {0.5, 0.5}}", true, pf::Rect(160, 142, 160, 284)},
        {{400, 800}, "{{0.1, 0.2}, {0, 0.25}}", false, {}},
        {{400, 800}, "garbage", false, {}},
    };
    auto picture = modeltest::solidImage(30, 10);
    modeltest::writeText(folder() / "P0_cutSign.png", "");
    ASSERT_TRUE(picture->writePNG(folder() / "P0_cutSign.png"));
    for (const auto& c : cases) {
        // The screen has to be set before the list is asked for, since the conversion multiplies
        // by its current size. A new info object per case keeps an earlier conversion from hiding
        // this one.
        pf::Screen::main().setBounds(pf::Rect(pf::Point{0, 0}, c.screen));
        auto info = std::make_shared<DXImageFolderImageInfoObj>(pf::Dictionary{{"signScaleRect", c.rect}});
        auto items = doc->signatureListWithIndex(0, info);
        // Even a failed conversion leaves a signatures dictionary, though an empty one, so the
        // entry no longer looks like one that was not upgraded.
        ASSERT_TRUE(info->signatures()) << c.rect;
        if (!c.converts) {
            EXPECT_TRUE(items.empty()) << c.rect;
            EXPECT_TRUE(info->signatures()->empty());
            continue;
        }
        ASSERT_EQ(items.size(), 1u) << c.rect;
        EXPECT_EQ(items[0]->version, 0);
        EXPECT_EQ(items[0]->frame, c.frame);
        EXPECT_TRUE(fs::exists(fs::path(doc->signaturesFolderPath()) / items[0]->name));
        EXPECT_EQ(info->signatures()->size(), 1u);
        // Because the conversion leaves this file in place, one picture written before the loop
        // serves all the cases.
        EXPECT_TRUE(fs::exists(folder() / "P0_cutSign.png"));  // stays until the next update
    }
}

TEST_F(SignatureTest, CreateRemoveAndSweep) {
    auto info = std::make_shared<DXImageFolderImageInfoObj>();
    auto rotate = pf::AffineTransform::rotation(M_PI / 2);
    // One pixel wide at scale 2 is half a point wide.
    auto tiny = pf::Image::fromMat(cv::Mat(10, 1, CV_8UC4, cv::Scalar::all(0)), 2.0);
    EXPECT_FALSE(doc->createSignatureWithIndex(0, tiny, pf::Rect(0, 0, 1, 1), {}, 0, info));
    EXPECT_FALSE(doc->createSignatureWithIndex(9, modeltest::solidImage(8, 8), pf::Rect(0, 0, 1, 1), {}, 0, info));
    // Neither refused call, the tiny picture nor the page index 9, may leave a signatures
    // dictionary behind.
    EXPECT_FALSE(info->signatures());

    // The quarter turn maps (x, y) to (-y, x). The rectangle spans x 10 to 110 and y 10 to 60, so
    // the turned one spans x -60 to -10 and y 10 to 110: origin (-60, 10), size 50 × 100. The
    // cosine of the rounded angle is not exactly zero, hence the tolerance.
    auto item = doc->createSignatureWithIndex(0, modeltest::solidImage(8, 8), pf::Rect(10, 10, 100, 50), rotate, 1.5, info);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->version, 1);
    EXPECT_NEAR(item->frame.origin.x, -60, 1e-9);
    EXPECT_NEAR(item->frame.origin.y, 10, 1e-9);
    EXPECT_NEAR(item->frame.size.width, 50, 1e-9);
    EXPECT_NEAR(item->frame.size.height, 100, 1e-9);
    auto second = doc->createSignatureWithIndex(0, modeltest::solidImage(8, 8), pf::Rect(0, 0, 1, 1), {}, 0, info);
    // Two signatures made in quick succession need different names, since the name is both the
    // file name and the key of the entry.
    EXPECT_NE(second->name, item->name);
    EXPECT_EQ(info->signatures()->size(), 2u);
    EXPECT_TRUE(doc->signatureImageWithItem(item));
    EXPECT_EQ(doc->signatureListWithIndex(0, info).size(), 2u);

    fs::path file = fs::path(doc->signaturesFolderPath()) / item->name;
    // The last argument decides whether the picture file goes too. With false the file stays, and
    // in both cases the entry stays in the info object.
    doc->removeSignatureWithIndex(0, item->name, info, false);
    EXPECT_TRUE(fs::exists(file));
    doc->removeSignatureWithIndex(0, item->name, info, true);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(info->signatures()->size(), 2u);  // the caller rewrites the entries

    // The sweep keeps files named by stored pages and deletes the others.
    doc->modifiedInfoDict["P0"] = pf::Value(info->modifiedInfo);
    // No page names this file, so the sweep has to take it. The second signature survives because
    // page P0 now stores the info that lists it.
    modeltest::writeText(fs::path(doc->signaturesFolderPath()) / "123.png", "x");
    doc->checkAndRemoveInvalidOldThings();
    EXPECT_FALSE(fs::exists(fs::path(doc->signaturesFolderPath()) / "123.png"));
    EXPECT_TRUE(fs::exists(fs::path(doc->signaturesFolderPath()) / second->name));
}

TEST_F(SignatureTest, WatermarkOfPageZeroReachesPagesWithoutOneAtTheirDisplayedWidth) {
    DXWatermarkModel model;
    model.text = "COPY";
    doc->modifiedInfoDict["P0"] = pf::Dictionary{{"watermark", model.jsonString()}};
    // A page with its own watermark must keep it unchanged, whatever text it holds.
    doc->modifiedInfoDict["P2"] = pf::Dictionary{{"watermark", "own"}};
    // Page pictures: P1 is 500 × 2000 (fitted width 150 in 300 × 600).
    std::optional<bool> done;
    auto tall = modeltest::solidImage(500, 2000);
    // Page P1 needs a real picture because the font size depends on its fitted width. Fitting 500
    // × 2000 into 300 × 600 scales by the smaller of 0.6 and 0.3, which gives 150 × 600. The fresh
    // info object carries no watermark, so P1 qualifies for the copy.
    doc->replaceWithIndex(1, tall, tall, std::make_shared<DXImageFolderImageInfoObj>(), [&](bool ok) { done = ok; });
    ASSERT_TRUE(modeltest::runUntil([&] { return done.has_value(); }));
    modeltest::settle();
    doc->updateWatermarkToAllImagesModifiedInfoWithDisplaySize({300, 600});
    // The record is read straight after the call with no wait, so the call must have written it by
    // the time it returns.
    auto args = pf::plist::readFile(folder() / "args.plist")->asDictionary();
    auto p1 = DXWatermarkModel::fromJSONString(args["P1"]["watermark"].asString());
    ASSERT_TRUE(p1);
    EXPECT_EQ(p1->text, "COPY");
    // The size is stored as a share of the displayed width, here 14 points over 150, and not over
    // the 300 of the display area.
    EXPECT_NEAR(p1->standardFontSize, 14.0 / 150, 1e-9);
    EXPECT_EQ(args["P2"]["watermark"], pf::Value("own"));
    EXPECT_EQ(args["P0"]["watermark"], pf::Value(model.jsonString()));
}

TEST_F(SignatureTest, EditorLayoutValuesFollowTheScreen) {
    EXPECT_EQ(DXImageFolderAgg::editSignatureViewOffset(), (pf::Point{-12, -12}));
    // A key window takes the screen's safe area; without one (the second
    // phone) the status bar is the top inset.
    struct Case {
        pf::Rect screen;
        pf::EdgeInsets safeArea;
        double statusBar;
        pf::Rect frame;
    };
    // The frame is inset by 20 on both sides, so 390 gives a width of 350 and 320 gives 280. The
    // sums above the rows give the heights.
    const Case cases[] = {
        // 844 - (34 + 44 + 44 + 47 + 80) - 24
        {{0, 0, 390, 844}, {47, 0, 34, 0}, 47, pf::Rect(20, 12, 350, 571)},
        // 568 - (0 + 44 + 44 + 20 + 80) - 24
        {{0, 0, 320, 568}, {}, 20, pf::Rect(20, 12, 280, 356)},
    };
    for (const auto& c : cases) {
        pf::Screen::main().setBounds(c.screen);
        pf::Screen::main().setSafeAreaInsets(c.safeArea);
        pf::Screen::main().setStatusBarHeight(c.statusBar);
        // Made after the screen values are set, because the window takes its safe area from them.
        auto window = pf::Window::make();
        window->makeKeyAndVisible();
        EXPECT_EQ(DXUIDesign::size(), c.screen.size);
        EXPECT_EQ(DXUIDesign::navigationBarHeight(), 44);
        EXPECT_EQ(DXImageFolderAgg::editContainerViewFrame(), c.frame) << c.screen.size.width;
        // Reset inside the loop as well, so the second case does not start with the first case's
        // window.
        pf::Application::shared().reset();
    }
}

}  // namespace
