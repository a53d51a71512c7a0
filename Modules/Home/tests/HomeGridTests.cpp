// The grid's geometry, cells, colours and what a tap on an item does.

#include "Modules/Home/Main/DXImageFolderColorPlate.h"
#include "Modules/Home/tests/HomeTestSupport.h"
#include "Modules/Preview/PreviewMain/DXPreviewController.h"
#include "Platform/UI/NavigationController.h"

using hometest::HomeTest;

// Width 375 gives 2 columns and 3 gaps, so (375 - 8 - 48) / 2 = 159.5; width 1024 gives 4 columns
// and 5 gaps, so (1024 - 8 - 80) / 4 = 234. The pair 599 and 600 pins the switch itself: one point
// more of width takes an item from 271.5 down to 128.
TEST(HomeGridGeometry, ColumnsAndItemSizeFollowTheWidth) {
    struct Case { double width; double itemWidth; };
    // 2 columns below 600 points, 4 from 600; 16 points per gap and 8 more.
    const Case cases[] = {{375, 159.5}, {390, 167}, {599, (599 - 8 - 48) / 2.0}, {600, (600 - 8 - 80) / 4.0},
                          {1024, 234}};
    for (const auto& c : cases) {
        auto size = DXHomeGridItemSize(c.width);
        EXPECT_DOUBLE_EQ(size.width, c.itemWidth) << c.width;
        // The height keeps the ratio 202 to 150 of the item width, so 159.5 becomes about 214.79.
        // That is the value the last check repeats as a plain number, so a change of the ratio
        // shows up even if this formula is edited with it.
        EXPECT_NEAR(size.height, c.itemWidth * 202 / 150, 1e-9) << c.width;
    }
    EXPECT_NEAR(DXHomeGridItemSize(375).height, 214.8, 0.05);
}

// The layout is chosen from the size of the integer, because leading zeros don't survive in a
// number: 0x00FF00 and 0xFF00 are the same value. That value is read as four digits F, F, 0, 0,
// which means red 1, green 1, blue 0 and alpha 0. Colours whose red part is zero therefore can't
// be written in the six-digit form.
TEST(HomeGridColours, IntegersBecomeColoursBySize) {
    struct Case { std::uint32_t v; double r, g, b, a; };
    const Case cases[] = {
        {0xFFF, 1, 1, 1, 1},            // 0xRGB
        {0xF00F, 1, 0, 0, 1},           // 0xRGBA
        {0xFF0000, 1, 0, 0, 1},         // 0xRRGGBB
        {0xFF00, 1, 1, 0, 0},           // green meant as 0x00FF00 reads as transparent yellow
        {0x11CF9C80, 0x11 / 255.0, 0xCF / 255.0, 0x9C / 255.0, 0x80 / 255.0},  // 0xRRGGBBAA
    };
    for (const auto& c : cases) {
        auto rgba = colorFromHex(c.v).resolved(pf::UserInterfaceStyle::Light);
        EXPECT_NEAR(rgba.r, c.r, 1e-9) << std::hex << c.v;
        EXPECT_NEAR(rgba.g, c.g, 1e-9) << std::hex << c.v;
        EXPECT_NEAR(rgba.b, c.b, 1e-9) << std::hex << c.v;
        EXPECT_NEAR(rgba.a, c.a, 1e-9) << std::hex << c.v;
    }
    // The plate is indexed from zero, so 14 is the last of its 15 entries. The size is asserted
    // first, since the reads below would otherwise run past the end of a shorter list.
    const auto& plate = DXImageFolderColorPlate::shared().colors;
    ASSERT_EQ(plate.size(), 15u);
    EXPECT_EQ(plate[2], 0xE75757u);
    EXPECT_EQ(plate[14], 0xFFFFFFu);
}

// The input must match the whole pattern of date and time: a missing time, another order of the
// parts, a thirteenth month or one trailing character gives an empty string and not a partial
// date. The day is shown without a leading zero, so 02 becomes 2.
TEST(HomeGridDates, CreationTimesShowAsMediumDatesOrNothing) {
    EXPECT_EQ(displayDate("2026-12-15 20:09"), "Dec 15, 2026");
    EXPECT_EQ(displayDate("2026-01-02 00:00"), "Jan 2, 2026");
    for (const char* bad : {"0", "", "2026-13-01 10:00", "2026-12-15", "15.12.2026 20:09", "2026-12-15 20:09x"})
        EXPECT_EQ(displayDate(bad), "") << bad;
}

TEST_F(HomeTest, GridShowsDocumentsAndFoldersInLibraryOrderWithTheirThumbnails) {
    samplelib::Options o;
    o.documents = 5;
    o.folderEvery = 3;  // the third slot is a folder of two documents
    showHome(o);
    EXPECT_EQ(home->cellModels.size(), 4u);
    // Five documents fill four slots: 1000 and 1001 stand alone, the folder at index 2 takes 1002
    // and 1003, and 1004 follows. The folder's name carries its zero-based slot, hence "Folder 2".
    EXPECT_EQ(gridNames(), (std::vector<std::string>{"Scan 1000", "Scan 1001", "Folder 2", "Scan 1004"}));
    auto cell = std::dynamic_pointer_cast<DXHomeFolderCollectionViewCell>(home->collectionView->cellForItem({0, 0}));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->coverImageView->image()) << "the cover comes from the page's _thumb.png";
    EXPECT_EQ(cell->pageCountLabel->text(), "3");
    EXPECT_EQ(cell->timeLabel->text(), "Jan 1, 2026");
    EXPECT_EQ(cell->coverTransitionIdentifier, "cover." + samplelib::pageName(0, 0));
    auto folder = std::dynamic_pointer_cast<DXHomeFolderCell>(home->collectionView->cellForItem({0, 2}));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->subTitleLabel->text(), "2 Files");
    // The grid draws the thumbnails: the cover area is not the cell's white.
    auto shot = driver.screenshot();
    ASSERT_TRUE(shot);
    // The frame is converted from the collection view's own space to window space, because the
    // screenshot covers the window and knows nothing of the scroll offset.
    pf::Rect frame = home->collectionView->convertRectTo(*home->collectionView->frameForItem({0, 0}), nullptr);
    // The screenshot has 3 pixels per point, and at() takes the row before the column, so y comes
    // first. The sample lies 60 points below and 40 points right of the cell's corner, which is
    // inside the cover area.
    auto px = shot->mat().at<cv::Vec4b>(int((frame.minY() + 60) * 3), int((frame.minX() + 40) * 3));
    EXPECT_FALSE(px[0] > 250 && px[1] > 250 && px[2] > 250) << "thumbnail pixels expected";
}

// Records written without a version and thumbnails stored as JPEG must give the same names and
// covers as the current form. The second cell is looked at through its image, since a thumbnail
// that isn't found would leave only the name right.
TEST_F(HomeTest, OldRecordsAndJpegThumbnailsShowTheSame) {
    samplelib::Options o;
    o.documents = 3;
    o.withVersion = false;
    o.jpegThumbs = true;
    showHome(o);
    EXPECT_EQ(gridNames(), (std::vector<std::string>{"Scan 1000", "Scan 1001", "Scan 1002"}));
    auto cell = std::dynamic_pointer_cast<DXHomeFolderCollectionViewCell>(home->collectionView->cellForItem({0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->coverImageView->image());
}

// Sixty one-page documents are far more than fit the screen, so a grid that built cells for all of
// them would break the limit of 12 at once. The last item is index 59.
TEST_F(HomeTest, ScrollingMakesCellsOnlyForVisibleItems) {
    samplelib::Options o;
    o.documents = 60;
    o.pagesPerDocument = 1;
    showHome(o);
    auto visible = home->collectionView->indexPathsForVisibleItems().size();
    EXPECT_GT(visible, 0u);
    EXPECT_LT(visible, 12u);
    // The load counter is static and shared by the whole process, so the test compares it before
    // and after the scroll and never looks at its absolute value.
    int loads = DXHomeFolderCollectionViewCell::coverLoadCount();
    home->collectionView->scrollToItem({0, 59}, pf::ScrollPosition::Bottom);
    driver.run(0.5);
    EXPECT_LT(home->collectionView->indexPathsForVisibleItems().size(), 12u);
    EXPECT_LT(DXHomeFolderCollectionViewCell::coverLoadCount() - loads, 20) << "only the cells scrolled into view load covers";
}

TEST_F(HomeTest, ReusedCellNeverShowsTheCoverOfItsPreviousItem) {
    samplelib::Options o;
    o.documents = 2;
    showHome(o);
    // The cell is made by hand and not taken from the grid, so both configure calls hit the same
    // object with no run loop turn between them. The first load is then still pending when the
    // second document takes over, and settle() gives it the chance to arrive late.
    auto cell = std::make_shared<DXHomeFolderCollectionViewCell>();
    auto first = documentNamed("Scan 1000"), second = documentNamed("Scan 1001");
    second->setPassword(std::string("1234"));
    cell->configure(first, SelectStatus::none, "");  // cover load in flight
    cell->configure(second, SelectStatus::none, "");  // locked: no load, locked cover
    settle();
    EXPECT_FALSE(cell->coverImageView->image()) << "the first document's late cover must not land";
}

// The password is set after the grid is already shown, so the list has to be reloaded before the
// locked state counts. Of the two documents only "Scan 1000" then loads a cover, which is why the
// counter grows by exactly 1.
TEST_F(HomeTest, LockedDocumentOpensOnlyAfterTheRightPin) {
    samplelib::Options o;
    o.documents = 2;
    showHome(o);
    documentNamed("Scan 1001")->setPassword(std::string("4321"));
    int loads = DXHomeFolderCollectionViewCell::coverLoadCount();
    home->reloadList();
    settle();
    EXPECT_EQ(DXHomeFolderCollectionViewCell::coverLoadCount() - loads, 1) << "a locked document starts no cover load";
    tapItem(1);
    driver.run(1);
    auto panel = shownPasswordView();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->titleLabel->text(), "Unlock Document");
    EXPECT_EQ(panel->subTitleLabel->text(), "Enter PIN to unlock");
    typePin("1111");
    // The check comes straight after the wrong PIN. The second PIN is typed into the same panel a
    // second later, so a wrong entry must leave the panel usable.
    EXPECT_FALSE(navigation->presentedViewController()) << "a wrong PIN opens nothing";
    driver.run(1);
    typePin("4321");
    driver.run(1);
    // The preview arrives inside a navigation controller of its own, presented over the home's
    // stack, so the test unwraps two levels. The detail event must have been sent once in spite of
    // the two PIN entries.
    auto presented = std::dynamic_pointer_cast<pf::NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(presented);
    auto preview = std::dynamic_pointer_cast<DXPreviewController>(presented->topViewController());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->viewType(), 2);
    EXPECT_EQ(preview->model()->name(), "Scan 1001");
    EXPECT_EQ(count("dx_3_3_doc_detail_show"), 1);
}

// Selection is a mode: while it is on, a tap chooses or releases an item instead of opening it.
// Delete and share depend on there being a choice, so they go back to disabled when the last item
// is released, although the mode itself stays on.
TEST_F(HomeTest, SelectionTogglesChoicesAndTheBarButtons) {
    samplelib::Options o;
    o.documents = 3;
    showHome(o);
    home->rightButtonsView->onSelectedClicked();
    ASSERT_TRUE(home->isSelecting);
    EXPECT_FALSE(home->deleteButton->isEnabled());
    EXPECT_TRUE(home->addButton->isHidden());
    tapItem(2);
    tapItem(0);
    // The list holds index paths in the order of the taps, item 2 before item 0, and not sorted by
    // position. Code that needs grid order has to sort it.
    EXPECT_EQ(home->selectedIndexs, (std::vector<pf::IndexPath>{{0, 2}, {0, 0}})) << "kept in the order chosen";
    EXPECT_TRUE(home->deleteButton->isEnabled());
    EXPECT_EQ(home->titleSelectLabel->text(), "2 Selected");
    tapItem(2);
    tapItem(0);
    EXPECT_TRUE(home->selectedIndexs.empty());
    EXPECT_FALSE(home->shareButton->isEnabled());
    EXPECT_EQ(home->titleSelectLabel->text(), "0 Selected");
    home->rightButtonsView->onUnSelectedClicked();
    EXPECT_FALSE(home->isSelecting);
    EXPECT_EQ(count("dx_3_1_doc_main_show"), 2);
}

TEST_F(HomeTest, ZoomTransitionStartsFromTheTappedCoverOrTheCentre) {
    samplelib::Options o;
    o.documents = 40;
    o.pagesPerDocument = 1;
    showHome(o);
    tapItem(1);
    driver.run(1);
    // The home remembers which item was tapped and works out the zoom's frame from that cell when
    // asked, so the tap has to come first.
    auto info = home->animatorTargetInfo();
    auto cellFrame = home->collectionView->convertRectTo(*home->collectionView->frameForItem({0, 1}),
                                                         navigation->view().get());
    // The cover sits 20 points in from each side and 11 from the top. The height is 66 less than
    // the cell's, which leaves 66 - 11 = 55 points below the cover for the labels.
    EXPECT_DOUBLE_EQ(info.viewFrame.minX(), cellFrame.minX() + 20);
    EXPECT_DOUBLE_EQ(info.viewFrame.minY(), cellFrame.minY() + 11);
    EXPECT_DOUBLE_EQ(info.viewFrame.width(), cellFrame.width() - 40);
    EXPECT_DOUBLE_EQ(info.viewFrame.height(), cellFrame.height() - 66);
    EXPECT_TRUE(info.viewSnapshotView);
    EXPECT_TRUE(info.vcSnapshotView);
    EXPECT_FALSE(home->collectionView->cellForItem({0, 1})->isHidden()) << "the cell is shown again after the snapshot";
    // Scrolled out of view: the zoom starts from the middle of the screen.
    navigation->dismissViewController(false);
    home->collectionView->scrollToItem({0, 39}, pf::ScrollPosition::Bottom);
    driver.run(0.5);
    // The remembered item is still number 1, but after the scroll to item 39 it has no visible
    // cell to copy. The result is a frame of zero width at the horizontal middle and no cover
    // snapshot, so callers must cope with a null view here.
    auto far = home->animatorOriginalInfo();
    EXPECT_FALSE(far.viewSnapshotView);
    EXPECT_DOUBLE_EQ(far.viewFrame.width(), 0);
    EXPECT_DOUBLE_EQ(far.viewFrame.minX(), home->view()->bounds().midX());
}
