// The home screen's reload, empty state, home-show event, leftover-draft
// offer and activity pop-up.

#include "Modules/Home/tests/HomeTestSupport.h"
#include "Model/DXImageFolderImageInfoObj.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/NavigationController.h"

#include <opencv2/core.hpp>

using hometest::HomeTest;

// Posts are coalesced: the first one starts a reload, and those arriving while it runs leave a
// single request for another, however many there are. Four posts therefore give two reloads, not
// four.
TEST_F(HomeTest, NotificationsDuringOneReloadCauseExactlyOneMoreReload) {
    samplelib::Options o;
    o.documents = 2;
    showHome(o);
    // Showing the home may already have reloaded it, so the test compares counts against this
    // baseline and not against zero.
    int before = home->reloadCount();
    auto& center = pf::NotificationCenter::defaultCenter();
    center.post(DXImageFolderAgg::kUpdateDocumentNotification);
    // Read before the main queue runs again, so the flag has to be set within the post itself. The
    // next three posts depend on it to land during the reload.
    EXPECT_TRUE(home->isDataReloading);
    center.post(DXImageFolderAgg::kUpdateDocumentNotification);
    center.post(DXImageFolderAgg::kUpdateDocumentNotification);
    center.post(DXImageFolderAgg::kUpdateDocumentNotification);
    settle();
    EXPECT_EQ(home->reloadCount() - before, 2) << "the first reload and one more for the three that came during it";
    EXPECT_FALSE(home->isDataReloading);
}

TEST_F(HomeTest, ReloadDuringSelectionKeepsSelectionModeButEmptiesTheChoice) {
    samplelib::Options o;
    o.documents = 3;
    showHome(o);
    home->setSelecting(true);
    settle();
    tapItem(1);
    // Proves that the tap made a choice. Without this the empty selection checked below would hold
    // even if the reload cleared nothing.
    ASSERT_TRUE(home->deleteButton->isEnabled());
    pf::NotificationCenter::defaultCenter().post(DXImageFolderArrayAgg::kUpdateOrderNotifcation);
    settle();
    EXPECT_TRUE(home->isSelecting);
    EXPECT_TRUE(home->selectedIndexs.empty());
    EXPECT_FALSE(home->deleteButton->isEnabled());
    EXPECT_FALSE(home->moveButton->isEnabled());
    EXPECT_EQ(home->titleSelectLabel->text(), "0 Selected");
    // The choice is held twice, as indexes on the controller and as a flag on each cell model, and
    // the reload has to clear both.
    for (const auto& m : home->cellModels) EXPECT_FALSE(m->isChoosed);
}

TEST_F(HomeTest, EmptyLibraryShowsTheAddButtonStateAndNoSelectControl) {
    // With zero documents the fixture writes no library at all, so the shared one is loaded from
    // the fresh sandbox.
    showHome(samplelib::Options{.documents = 0});
    EXPECT_FALSE(home->emptyBGView->isHidden());
    EXPECT_TRUE(home->emptyBGView->isEmptyMode());
    EXPECT_TRUE(home->addButton->isHidden());
    EXPECT_TRUE(home->bottomTabBarView->isHidden());
    EXPECT_FALSE(home->rightButtonsView->isShowSelect);
    EXPECT_TRUE(home->rightButtonsView->selectButton->isHidden());
    // The control has to give up its width as well as be hidden.
    EXPECT_DOUBLE_EQ(home->rightButtonsView->selectButton->frame().width(), DXHomeRightBarView::kCollapsedWidth);
    EXPECT_FALSE(home->collectionView->isScrollEnabled());
    EXPECT_TRUE(driver.findByText("Start to scan"));
}

TEST_F(HomeTest, HomeShowIsSentOnlyOnceTheLaunchScreenHasGone) {
    samplelib::Options o;
    o.documents = 1;
    showHome(o);
    // The home is already the root of the window and has been run through its appearance here, so
    // only the missing loading notification holds the event back.
    EXPECT_EQ(count(DXHomeViewController::kHomeShowEvent), 0) << "appearance under the launch screen is not reported";
    pf::NotificationCenter::defaultCenter().post(DXHomeViewController::kAppDidFinishLoadingNotification);
    EXPECT_EQ(count(DXHomeViewController::kHomeShowEvent), 1);
    // Called directly to stand for a later appearance. The loading notification is not posted
    // again, so the home has to remember it.
    home->viewDidAppear(false);
    EXPECT_EQ(count(DXHomeViewController::kHomeShowEvent), 2) << "every later appearance is reported";
}

namespace {

// Makes the draft through the shared library's own import, as its temp folder, and returns once
// the pages are counted. With zero pages the wait ends at once. A card draft needs at least one
// page, because the name of page 0 is dereferenced.
DXImageFolderAggPtr leftoverDraft(int pages, bool card) {
    auto& library = DXImageFolderArrayAgg::shared();
    auto doc = library.createTempFolder();
    cv::Mat m(120, 90, CV_8UC4, cv::Scalar(200, 180, 160, 255));
    for (int i = 0; i < pages; ++i) DXImageFolderAgg::addImportedImage(pf::Image::fromMat(m), doc, nullptr);
    pf::RunLoop::main().runUntil([&] { return doc->pageCount() == std::size_t(pages); }, 10);
    if (card) {
        // The first page becomes an ID-card page in the stored record.
        auto page = *doc->nameWithIndex(0);
        // Works on a copy of the page's record, or on a new one if none is stored. Other keys are
        // kept, and the copy has to be put back into the dictionary before saving.
        auto record = doc->modifiedInfoDict[page].isDictionary() ? doc->modifiedInfoDict[page].asDictionary() : pf::Dictionary{};
        record["style"] = static_cast<int>(DXImageFolderImageInfoStyle::idCard);
        doc->modifiedInfoDict[page] = record;
        doc->saveModifiedInfo();
    }
    return doc;
}

}  // namespace

// Each row leaves a draft, shows a new home and checks whether an alert came up and whether the
// folder is still on disk. All rows share one fixture, so what SetUp does once per test has to be
// repeated or undone here for each row.
TEST_F(HomeTest, LeftoverDraftRules) {
    struct Case { int pages; bool card; bool customTask; bool alert; bool deleted; };
    const Case cases[] = {
        {0, false, false, false, true},   // no pages: deleted silently
        {2, true, false, false, true},    // an ID-card page: deleted silently
        {2, false, true, false, false},   // the app opened for a file or link: nothing asked
        {2, false, false, true, false},   // otherwise offered
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + (c.card ? " card" : "") + (c.customTask ? " task" : ""));
        DXImageFolderArrayAgg::shared().loadConfig();
        auto draft = leftoverDraft(c.pages, c.card);
        settle();
        // Clears the task set by an earlier row. Otherwise the task of the third row would still
        // be there in the fourth and suppress the offer.
        AppDeployer::resetCustomTask();
        if (c.customTask) AppDeployer::useCustomTask([] {});
        // The fixture sets this to true to switch the draft check off, so it has to be false
        // before each home is shown.
        DXHomeViewController::didFirstAppear() = false;
        // This overload does not reload the library, so the draft just made is still its temp
        // folder when the home appears.
        showHome();
        auto* alert = driver.topAlert();
        EXPECT_EQ(alert != nullptr, c.alert);
        if (alert) {
            EXPECT_EQ(alert->alertTitle(), "Attention");
            EXPECT_EQ(alert->message(), "Here is an incomplete document. Edit it now?");
            EXPECT_EQ(alert->actions().size(), 2u);
            driver.tapAlertAction("Cancel");
            settle();
        }
        bool gone = !std::filesystem::exists(draft->folderPath());
        // The fourth row has deleted false but alert true, and the Cancel tapped above removes the
        // folder, so gone is expected. Only the third row keeps its folder.
        EXPECT_EQ(gone, c.deleted || c.alert);  // Cancel deletes it too
        // Takes the old home off the window before the fixture's pointers are dropped, so the next
        // row starts with a new screen.
        window->setRootViewController(std::make_shared<pf::ViewController>());
        home.reset();
        navigation.reset();
        settle();
        // The third row still has its draft at this point. It is removed so that the next row does
        // not begin with a temp folder left over.
        if (DXImageFolderArrayAgg::shared().temp()) DXImageFolderArrayAgg::shared().deleteWithModel(DXImageFolderArrayAgg::shared().temp());
        settle();
    }
}

// The other answer to the offer: after OK the draft stops being the temp folder, becomes an
// ordinary document at the front of the list and opens in the preview.
TEST_F(HomeTest, LeftoverDraftAcceptedIsRenderedCommittedAndOpened) {
    DXImageFolderArrayAgg::shared().loadConfig();
    auto draft = leftoverDraft(2, false);
    settle();
    DXHomeViewController::didFirstAppear() = false;
    showHome();
    ASSERT_TRUE(driver.topAlert());
    driver.tapAlertAction("OK");
    settle();
    // A second round for work that the first one only started, since accepting leads through
    // several steps on different queues.
    settle();
    EXPECT_FALSE(DXImageFolderArrayAgg::shared().temp());
    EXPECT_FALSE(draft->isDraft());
    ASSERT_FALSE(DXImageFolderArrayAgg::shared().list.empty());
    EXPECT_EQ(DXImageFolderArrayAgg::shared().list.front()->name(), draft->name());
    // The preview is presented modally inside a navigation controller of its own, not pushed on
    // the home's.
    auto presented = std::dynamic_pointer_cast<pf::NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->topViewController()->className(), "DXPreviewController");
}

TEST_F(HomeTest, ActivityLinksShowThePopUpOnlyForSafeImagePaths) {
    samplelib::Options o;
    o.documents = 1;
    showHome(o);
    struct Case { const char* link; bool shown; };
    // The refused rows cover a parent step, an empty path segment, an absolute path and a missing
    // path. The encoded ones carry %40, %3F and %23, which stand for @, ? and #.
    const Case cases[] = {
        {"https://example.org/ulink/activity_image_page.html?imagePath=banners/spring-1.png&title=Spring", true},
        {"https://example.org/ulink/activity_image_page.html?imagePath=../secret.png", false},
        {"https://example.org/ulink/activity_image_page.html?imagePath=a//b.png", false},
        {"https://example.org/ulink/activity_image_page.html?imagePath=x%40evil.com/a.png", false},
        {"https://example.org/ulink/activity_image_page.html?imagePath=a.png%3Fq", false},
        {"https://example.org/ulink/activity_image_page.html?imagePath=a.png%23f", false},
        {"https://example.org/ulink/activity_image_page.html?imagePath=/abs.png", false},
        {"https://example.org/ulink/activity_image_page.html?title=none", false},
    };
    for (const auto& c : cases) {
        // Drops the pop-up of the row before, so a non-null view can only come from this row's
        // link.
        home->appEventView.reset();
        pf::NotificationCenter::defaultCenter().post(DXHomeViewController::kHomeActivityNotification,
                                                     std::make_shared<pf::URL>(*pf::URL::parse(c.link)));
        EXPECT_EQ(home->appEventView != nullptr, c.shown) << c.link;
        if (home->appEventView) home->appEventView->removeFromSuperview();
    }
}

TEST_F(HomeTest, ActivityPopUpTextsDefaultAndAreCapped) {
    samplelib::Options o;
    o.documents = 1;
    showHome(o);
    // Longer than the limit on purpose: the size check below only shows a cut while
    // kActivityTextLimit is under 500.
    std::string longTitle(500, 'x');
    auto url = *pf::URL::parse("https://example.org/ulink/activity_image_page.html?imagePath=a.png&title=" + longTitle);
    // Calls the controller directly, without the notification used by the test above. The link has
    // no subtitle or button text, so those two show the defaults.
    home->showActivity(url);
    ASSERT_TRUE(home->appEventView);
    EXPECT_EQ(home->appEventView->titleLabel->text().size(), DXHomeViewController::kActivityTextLimit);
    EXPECT_EQ(home->appEventView->subtitleLabel->text(), "");
    EXPECT_EQ(home->appEventView->createButton->currentTitle().value_or(""), "Continue");
    EXPECT_EQ(home->appEventView->imageUrl->absoluteString(), DXHomeViewController::activityImageBaseAddress() + "a.png");
    driver.tap(home->appEventView->createButton.get());
    // The button has to clear the controller's pointer, not just take the view off the screen.
    EXPECT_FALSE(home->appEventView);
}

TEST_F(HomeTest, ActivityLinkBeforeTheHomeLoadedIsShownOnceWhenItLoads) {
    // Has to be set before the home is shown, as it stands for a link that came while no home
    // existed to receive the notification.
    DXHomeViewController::pendingActivityComponents() =
        *pf::URL::parse("https://example.org/ulink/activity_image_page.html?imagePath=early.png&title=Early");
    samplelib::Options o;
    o.documents = 1;
    showHome(o);
    ASSERT_TRUE(home->appEventView);
    EXPECT_EQ(home->appEventView->titleLabel->text(), "Early");
    // Emptied once used, so a home loaded later does not show the same link again.
    EXPECT_FALSE(DXHomeViewController::pendingActivityComponents());
}
