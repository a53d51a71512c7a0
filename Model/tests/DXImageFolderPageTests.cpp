// Page files, caches and page operations of a document.

#include "Model/DXImageFolderAgg.h"
#include "Model/DXImageFolderPathVal.h"
#include "Model/tests/ModelTestSupport.h"
#include "Platform/Foundation/Plist.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

using modeltest::NotificationLog;

// Each test works on one fresh draft document inside its own temporary sandbox. The store calls
// report through a completion first, while file writes may still be pending, so the tests wait for
// the completion with runUntil, then call settle before they look at the disk.
class PageTest : public ::testing::Test {
protected:
    void SetUp() override { doc = DXImageFolderAgg::createWithIsDraft(true, ""); }
    // Pending work is settled first, while the document and the sandbox still exist; the members
    // are destroyed after this returns.
    void TearDown() override {
        modeltest::settle();
        // The override is static, so a value left behind by one test would make stores in the next
        // one fail.
        DXImageFolderAgg::setFreeSpaceOverride(std::nullopt);
    }

    // Adds a page and waits for its commit; returns its name.
    std::string addPage(pf::ImagePtr original, pf::ImagePtr modified, DXImageFolderImageInfoObjPtr info = nullptr) {
        // A page without a given record gets a new one, so pages do not end up sharing a record
        // object.
        if (!info) info = std::make_shared<DXImageFolderImageInfoObj>();
        // An empty optional means the completion has not run, which a plain bool could not tell
        // apart from a refusal.
        std::optional<bool> result;
        doc->addWithOriginalImage(original, modified, info, [&](bool ok) { result = ok; });
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns a string.
        EXPECT_TRUE(modeltest::runUntil([&] { return result.has_value(); }));
        EXPECT_TRUE(result.value_or(false));
        // An add appends, so the new page is the last name. The check for an empty list is needed
        // because back() on an empty vector is undefined.
        return doc->imageNameAry().empty() ? std::string() : doc->imageNameAry().back();
    }
    // Returns the names in page order, so names[i] is the page at index i as long as the document
    // was empty before.
    std::vector<std::string> addPages(int n) {
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i) {
            // The first channel tells the pages apart: 0, 10, 20 and so on. It leaves the byte
            // range from i = 26 (260), so keep n at 26 or below.
            auto image = modeltest::solidImage(32, 24, cv::Scalar(10 * i, 20, 30, 255));
            names.push_back(addPage(image, image));
        }
        // addPage waits for the commit alone; this lets the files of all n pages reach the disk
        // before a test reads or deletes them.
        modeltest::settle();
        return names;
    }
    // The suffix is joined to the page name before the path is built, so page "P" with
    // "_thumb.png" gives one file P_thumb.png in the document's folder and not a subfolder.
    fs::path pagePath(const std::string& page, const std::string& suffix) const {
        return fs::path(DXImageFolderPathVal::homeFolderPath()) / doc->name() / (page + suffix);
    }
    // An original is found by page name alone, without the document, because the backups are kept
    // outside the document's own folder.
    static fs::path originalPath(const std::string& page) { return DXImageFolderAgg::originalBackupPath(page); }
    // Reads args.plist from disk on each call, so it shows what was stored and not what the
    // document holds in memory. A file that cannot be read gives an empty dictionary, which makes
    // the comparisons fail instead of crashing.
    pf::Dictionary args() const {
        auto v = pf::plist::readFile(fs::path(DXImageFolderPathVal::homeFolderPath()) / doc->name() / "args.plist");
        return v ? v->asDictionary() : pf::Dictionary{};
    }
    // Turns a plist array into strings in the same order, so that it can be compared directly with
    // imageNameAry.
    static std::vector<std::string> stored(const pf::Value& array) {
        std::vector<std::string> out;
        for (const auto& v : array.asArray()) out.push_back(v.asString());
        return out;
    }

    // Declared before the document, so it is built first and destroyed last: members go in reverse
    // order.
    fwtest::TempSandbox sandbox;
    DXImageFolderAggPtr doc;
};

TEST_F(PageTest, PageNamesAreSeventeenDigitsAndNeverRepeat) {
    // A set drops duplicates, so 50 entries at the end prove that 50 calls in a tight loop gave 50
    // different names.
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        std::string name = DXImageFolderAgg::newPageName();
        EXPECT_EQ(name.size(), 17u);
        EXPECT_EQ(name.find_first_not_of("0123456789"), std::string::npos);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 50u);
}

TEST_F(PageTest, AddWritesTheRecordAndEveryFileOfThePage) {
    NotificationLog log({DXImageFolderAgg::kUpdateDocumentNotification}, doc.get());
    // The two pictures differ in size and shape so that the thumbnail's size shows which one it
    // was made from.
    auto original = modeltest::solidImage(1200, 800);
    auto modified = modeltest::solidImage(1000, 700, cv::Scalar(200, 10, 10, 255));
    auto info = std::make_shared<DXImageFolderImageInfoObj>();
    info->setFilterType(3);
    std::string page = addPage(original, modified, info);
    // Checked before settle: the notification belongs to the commit and must not depend on the
    // file writes being finished.
    EXPECT_EQ(log.names(), (std::vector<std::string>{"UpdateDocument"}));
    // Until the write step is done the thumbnail is the full modified image.
    modeltest::settle();
    EXPECT_TRUE(fs::exists(originalPath(page)));
    EXPECT_TRUE(fs::exists(pagePath(page, ".png")));
    EXPECT_TRUE(fs::exists(pagePath(page, "_thumb.png")));
    auto thumb = doc->thumbImageWithIndex(0);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->pixelWidth(), 512);
    // The width of 1000 is scaled to 512, so the height is 700 * 512 / 1000 = 358.4, cut to 358. A
    // thumbnail of the 1200 x 800 original would be 341 high.
    EXPECT_EQ(thumb->pixelHeight(), 358);
    auto a = args();
    EXPECT_EQ(stored(a["imageNameAry"]), (std::vector<std::string>{page}));
    // The number set as 3 is stored as the string "3"; an integer in the plist would not compare
    // equal.
    EXPECT_EQ(a[page]["filterType"], pf::Value("3"));
    // JPEG data behind the ".png" names.
    auto bytes = modeltest::fileBytes(pagePath(page, ".png"));
    // ASSERT stops the test here, since the index reads below would run past the end of a short
    // file.
    ASSERT_GE(bytes.size(), 3u);
    // FF D8 is the marker that starts a JPEG stream; a PNG file would start with 89 50.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
}

TEST_F(PageTest, AStoreOfOnlyAnOriginalWritesTheBackupAndPostsNothing) {
    NotificationLog log({DXImageFolderAgg::kUpdateDocumentNotification}, doc.get());
    // With no modified image there is nothing to show as a page, so neither the page file nor the
    // thumbnail is made, yet the page is still listed and counted.
    std::string page = addPage(modeltest::solidImage(40, 40), nullptr);
    modeltest::settle();
    EXPECT_TRUE(log.names().empty());
    EXPECT_TRUE(fs::exists(originalPath(page)));
    EXPECT_FALSE(fs::exists(pagePath(page, ".png")));
    EXPECT_FALSE(fs::exists(pagePath(page, "_thumb.png")));
    EXPECT_EQ(doc->pageCount(), 1u);
}

TEST_F(PageTest, TheSameImageAsOriginalAndPageGivesAByteCopy) {
    auto image = modeltest::solidImage(1000, 1500, cv::Scalar(1, 2, 3, 255));
    std::optional<bool> ok;
    // The caller hands over no record here; the import builds one itself, and the checks below
    // read it back.
    DXImageFolderAgg::addImportedImage(image, doc, [&](bool r) { ok = r; });
    ASSERT_TRUE(modeltest::runUntil([&] { return ok.has_value(); }));
    modeltest::settle();
    std::string page = doc->imageNameAry().at(0);
    // The files must match byte for byte, not just look alike.
    EXPECT_EQ(modeltest::fileBytes(pagePath(page, ".png")), modeltest::fileBytes(originalPath(page)));
    auto info = doc->imageModifiedInfoWithIndex(0);
    ASSERT_TRUE(info);
    // The corners are in pixels and span the full 1000 x 1500 picture, so a new import starts out
    // uncropped.
    EXPECT_EQ(info->topLeft(), (pf::Point{0, 0}));
    EXPECT_EQ(info->topRight(), (pf::Point{1000, 0}));
    EXPECT_EQ(info->bottomLeft(), (pf::Point{0, 1500}));
    EXPECT_EQ(info->bottomRight(), (pf::Point{1000, 1500}));
    EXPECT_EQ(info->filterType(), 1);
    EXPECT_EQ(info->rotate(), 0);
}

TEST_F(PageTest, InsertReplaceAndUpdateCheckTheirIndex) {
    auto pages = addPages(2);  // [A, B]
    std::optional<bool> r;
    auto image = modeltest::solidImage(16, 16);
    auto info = std::make_shared<DXImageFolderImageInfoObj>();

    // Insert needs an existing page at the index. With two pages, index 2 is one past the last,
    // and appending is left to addWithOriginalImage.
    doc->insertWithIndex(2, image, image, info, [&](bool ok) { r = ok; });
    // There is no wait before this check, so the refusal must call the completion before
    // insertWithIndex returns. An empty optional does not equal false, so a completion that was
    // never called fails too.
    EXPECT_EQ(r, false);  // at the end: refused at once
    r.reset();
    // The two values sit just outside the valid range 0 to 1, one on either side.
    for (long bad : {-1L, 2L}) {
        doc->updateWithIndex(bad, image, info, [&](bool ok) { r = ok; });
        EXPECT_EQ(r, false);
        // Without the reset, the false of the previous call would hide a completion that did not
        // run.
        r.reset();
        doc->replaceWithIndex(bad, image, image, info, [&](bool ok) { r = ok; });
        EXPECT_EQ(r, false);
        r.reset();
    }

    // Inserting at 0 turns [A, B] into [new, A, B]; the old pages keep their names and move up by
    // one.
    doc->insertWithIndex(0, image, image, info, [&](bool ok) { r = ok; });
    ASSERT_TRUE(modeltest::runUntil([&] { return r.has_value(); }));
    EXPECT_TRUE(*r);
    auto names = doc->imageNameAry();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[1], pages[0]);
    EXPECT_EQ(names[2], pages[1]);

    r.reset();
    auto replaced = modeltest::solidImage(20, 20, cv::Scalar(0, 0, 255, 255));
    doc->replaceWithIndex(1, replaced, replaced, info, [&](bool ok) { r = ok; });
    ASSERT_TRUE(modeltest::runUntil([&] { return r.has_value(); }));
    // A replace keeps the page's name, which is also the key to its files and its record; only the
    // content changes.
    EXPECT_EQ(doc->imageNameAry(), names);
    modeltest::settle();
    // Index 1 is page A, whose original was 32 wide, so 20 shows that the original was replaced
    // along with the page picture.
    EXPECT_EQ(doc->originalImageWithIndex(1)->pixelWidth(), 20);
}

TEST_F(PageTest, UpdateDropsCorrectedComposedAndLegacyFilesButKeepsTheOriginal) {
    auto pages = addPages(1);
    std::string page = pages[0];
    auto originalBytes = modeltest::fileBytes(originalPath(page));
    modeltest::writeText(pagePath(page, "_compose.png"), "old");
    modeltest::writeText(pagePath(page, "_cutSign.png"), "old");
    modeltest::writeText(pagePath(page, "_mark.png"), "old");
    std::optional<bool> r;
    // Without a record, the update stores its picture as the page's _corrected.png. The same call
    // with a record, further down, replaces the page picture instead.
    doc->updateWithIndex(0, modeltest::solidImage(8, 8), [&](bool ok) { r = ok; });
    ASSERT_TRUE(modeltest::runUntil([&] { return r.has_value(); }));
    modeltest::settle();
    EXPECT_TRUE(fs::exists(pagePath(page, "_corrected.png")));

    auto info = doc->imageModifiedInfoWithIndex(0);
    // These entries go into the record that is passed to the update, so the store itself has to
    // leave them out of args.plist.
    info->modifiedInfo["signScaleRect"] = "{{0, 0}, {1, 1}}";
    info->modifiedInfo["markScaleRect"] = "{{0, 0}, {1, 1}}";
    r.reset();
    doc->updateWithIndex(0, modeltest::solidImage(64, 48), info, [&](bool ok) { r = ok; });
    ASSERT_TRUE(modeltest::runUntil([&] { return r.has_value(); }));
    modeltest::settle();
    EXPECT_FALSE(fs::exists(pagePath(page, "_corrected.png")));
    EXPECT_FALSE(fs::exists(pagePath(page, "_compose.png")));
    EXPECT_FALSE(fs::exists(pagePath(page, "_cutSign.png")));
    EXPECT_FALSE(fs::exists(pagePath(page, "_mark.png")));
    // An update with a record changes the page picture but never the backup, which stays the
    // untouched source.
    EXPECT_EQ(modeltest::fileBytes(originalPath(page)), originalBytes);
    auto a = args();
    EXPECT_FALSE(a[page].contains("signScaleRect"));
    EXPECT_FALSE(a[page].contains("markScaleRect"));
    // With _compose.png gone the read falls back to the page file. Its width of 64 is that of the
    // new picture; the page was 32 wide before.
    EXPECT_EQ(doc->composeImageWithIndex(0)->pixelWidth(), 64);
}

TEST_F(PageTest, ReadsFallBackFromComposedToPageToOriginal) {
    auto pages = addPages(1);
    std::string page = pages[0];
    modeltest::writeText(pagePath(page, "_compose.png"), "");
    // The composed file already exists from the line above, so the copy needs overwrite_existing;
    // without it copy_file reports an error.
    fs::copy_file(originalPath(page), pagePath(page, "_compose.png"), fs::copy_options::overwrite_existing);
    EXPECT_EQ(doc->composedImagePath(0), pagePath(page, "_compose.png").string());
    fs::remove(pagePath(page, "_compose.png"));
    EXPECT_EQ(doc->composedImagePath(0), pagePath(page, ".png").string());
    fs::remove(pagePath(page, ".png"));
    EXPECT_TRUE(doc->composeImageWithIndex(0, false));  // the original stands in
    fs::remove(originalPath(page));
    // With all three files gone the read gives a null image and does not throw.
    EXPECT_FALSE(doc->composeImageWithIndex(0, false));
    // The document has one page, so -1 and 1 are the nearest invalid indices on both sides. The
    // readers answer them with an empty result.
    for (long bad : {-1L, 1L}) {
        EXPECT_FALSE(doc->composeImageWithIndex(bad));
        EXPECT_FALSE(doc->thumbImageWithIndex(bad));
        EXPECT_FALSE(doc->fastComposeImageWithIndex(bad));
        EXPECT_FALSE(doc->originalImageWithIndex(bad));
        EXPECT_FALSE(doc->composedImagePath(bad));
        EXPECT_FALSE(doc->imageModifiedInfoWithIndex(bad));
    }
}

TEST_F(PageTest, RemovalsDeleteFilesOfThePageAndItsExtras) {
    auto pages = addPages(4);  // [A, B, C, D]
    // B lists C as an extra outline folded into it.
    auto info = doc->imageModifiedInfoWithIndex(1);
    // C is now both a page of its own and an extra of B, which is what makes the files and the
    // page list part ways below.
    info->appendWithExtra(Quadrilateral({0, 0}, {1, 0}, {1, 1}, {0, 1}), pages[2]);
    NotificationLog log({DXImageFolderAgg::kUpdateDocumentNotification}, doc.get());
    doc->removeImageWithIndex(1);
    modeltest::settle();
    EXPECT_EQ(log.names(), (std::vector<std::string>{"UpdateDocument"}));
    // C stays in the list although its files are deleted with B: removal takes the files of the
    // extras but only the removed page's own entry.
    EXPECT_EQ(doc->imageNameAry(), (std::vector<std::string>{pages[0], pages[2], pages[3]}));
    for (const auto& gone : {pages[1], pages[2]}) {
        EXPECT_FALSE(fs::exists(originalPath(gone)));
        EXPECT_FALSE(fs::exists(pagePath(gone, ".png")));
        EXPECT_FALSE(fs::exists(pagePath(gone, "_thumb.png")));
    }
    EXPECT_FALSE(args().count(pages[1]));

    log.clear();
    // Three pages are left, [A, C, D], so the range covers indices 1 and 2 and the rest of it
    // finds nothing. The run counts as one change and posts once.
    doc->removeImagesWithRange(1, 5);  // runs past the end do nothing
    modeltest::settle();
    EXPECT_EQ(doc->imageNameAry(), (std::vector<std::string>{pages[0]}));
    EXPECT_EQ(log.names(), (std::vector<std::string>{"UpdateDocument"}));
    doc->removeImageWithIndex(7);
    modeltest::settle();
    // The log was cleared before the range removal, so the second entry comes from index 7, which
    // does not exist.
    EXPECT_EQ(log.names().size(), 2u);  // posted also when nothing was removed
}

TEST_F(PageTest, ClearingExtraPagesKeepsTheirOriginalsAndSortsTheIndices) {
    auto pages = addPages(4);
    NotificationLog log({DXImageFolderAgg::kUpdateDocumentNotification}, doc.get());
    // The list is unsorted, repeats 3 and holds 9, which is out of range. Indices mean positions
    // before the call: taking out B at 1 first would move D from 3 to 2, and 3 would then miss it.
    // The result is [A, C].
    doc->clearExtraImgaesExceptOriginal({3, 1, 3, 9});
    modeltest::settle();
    EXPECT_EQ(doc->imageNameAry(), (std::vector<std::string>{pages[0], pages[2]}));
    EXPECT_EQ(stored(args()["imageNameAry"]), doc->imageNameAry());
    for (const auto& gone : {pages[1], pages[3]}) {
        // This is the difference from removeImageWithIndex, which deletes the backup as well.
        EXPECT_TRUE(fs::exists(originalPath(gone)));
        EXPECT_FALSE(fs::exists(pagePath(gone, ".png")));
        EXPECT_FALSE(fs::exists(pagePath(gone, "_thumb.png")));
    }
    // Unlike the other removals this one is silent, so a caller that needs observers to refresh
    // cannot rely on a post.
    EXPECT_TRUE(log.names().empty());
}

TEST_F(PageTest, NewPageOrderRemovesMissingPagesAndIgnoresUnknownNames) {
    auto pages = addPages(3);  // [A, B, C]
    NotificationLog log({DXImageFolderAgg::kUpdateDocumentNotification, DXImageFolderAgg::kManageDocumentNotification},
                        doc.get());
    // C and A are kept in the given order, "X" is skipped as unknown, and the second C is ignored.
    // B is not named, so it is removed together with its files, its original included.
    doc->updatePageOrder({pages[2], pages[0], "X", pages[2]});
    modeltest::settle();
    EXPECT_EQ(doc->imageNameAry(), (std::vector<std::string>{pages[2], pages[0]}));
    EXPECT_EQ(stored(args()["imageNameAry"]), doc->imageNameAry());
    EXPECT_FALSE(fs::exists(originalPath(pages[1])));
    // Order and count both matter here: two document updates come first, and the manage
    // notification is last.
    EXPECT_EQ(log.names(), (std::vector<std::string>{"UpdateDocument", "UpdateDocument", "ManageDocument"}));
}

TEST_F(PageTest, ReplaceDroppingExtrasDeletesTheirOriginalsOnlyWhenAccepted) {
    auto pages = addPages(2);
    auto info = doc->imageModifiedInfoWithIndex(0);
    info->appendWithExtra(Quadrilateral({0, 0}, {1, 0}, {1, 1}, {0, 1}), pages[1]);
    auto image = modeltest::solidImage(16, 16);

    // 32 MB is little enough for the store to refuse. The override is set after addPages, which
    // needs its own stores to succeed.
    DXImageFolderAgg::setFreeSpaceOverride(32u * 1024 * 1024);
    std::optional<bool> r;
    doc->replaceWithIndexDroppingExtras(0, image, image, info, [&](bool ok) { r = ok; });
    ASSERT_TRUE(modeltest::runUntil([&] { return r.has_value(); }));
    modeltest::settle();
    EXPECT_FALSE(*r);
    // The extras are dropped from the record even when the store is refused; what the refusal
    // protects is the original file of the extra page.
    EXPECT_TRUE(doc->imageModifiedInfoWithIndex(0)->extraInfo->extraQuadrilaterals.empty());
    EXPECT_TRUE(fs::exists(originalPath(pages[1])));

    DXImageFolderAgg::setFreeSpaceOverride(std::nullopt);
    // The refused call has emptied the list, so the extra is added again before the second try.
    info->appendWithExtra(Quadrilateral({0, 0}, {1, 0}, {1, 1}, {0, 1}), pages[1]);
    r.reset();
    doc->replaceWithIndexDroppingExtras(0, image, image, info, [&](bool ok) { r = ok; });
    ASSERT_TRUE(modeltest::runUntil([&] { return r.has_value(); }));
    modeltest::settle();
    EXPECT_TRUE(*r);
    EXPECT_FALSE(fs::exists(originalPath(pages[1])));
}

TEST_F(PageTest, LowFreeSpaceRefusesTheStoreAndTouchesNoFile) {
    auto pages = addPages(1);
    auto before = modeltest::fileBytes(originalPath(pages[0]));
    auto argsBefore = args();
    // Set after the first page and the snapshots are in place, so that just the two stores below
    // are refused.
    DXImageFolderAgg::setFreeSpaceOverride(32u * 1024 * 1024);
    NotificationLog log({DXImageFolderAgg::kUpdateDocumentNotification}, doc.get());
    std::optional<bool> added, replaced;
    auto image = modeltest::solidImage(16, 16);
    doc->addWithOriginalImage(image, image, std::make_shared<DXImageFolderImageInfoObj>(), [&](bool ok) {
        // A refusal for lack of space still has to arrive on the main thread, and the test waits
        // for it, unlike a refusal for a bad index.
        EXPECT_TRUE(pf::RunLoop::isMainThread());
        added = ok;
    });
    doc->replaceWithIndex(0, image, image, std::make_shared<DXImageFolderImageInfoObj>(), [&](bool ok) {
        EXPECT_TRUE(pf::RunLoop::isMainThread());
        replaced = ok;
    });
    ASSERT_TRUE(modeltest::runUntil([&] { return added.has_value() && replaced.has_value(); }));
    modeltest::settle();
    EXPECT_FALSE(*added);
    EXPECT_FALSE(*replaced);
    EXPECT_EQ(doc->imageNameAry(), pages);
    EXPECT_EQ(modeltest::fileBytes(originalPath(pages[0])), before);
    EXPECT_EQ(args(), argsBefore);
    EXPECT_TRUE(log.names().empty());
    // One file for the one page: the refused add must not leave a second backup under a new name.
    EXPECT_EQ(std::distance(fs::directory_iterator(DXImageFolderPathVal::originalFolderPath()), fs::directory_iterator()),
              1);
}

TEST_F(PageTest, CorrectedImageRoundTripsThroughTheDocumentQueue) {
    auto pages = addPages(1);
    std::optional<bool> written;
    doc->updateWithIndex(0, modeltest::solidImage(30, 20), [&](bool ok) { written = ok; });
    ASSERT_TRUE(modeltest::runUntil([&] { return written.has_value(); }));
    EXPECT_TRUE(*written);
    pf::ImagePtr corrected;
    // A separate flag is needed because a null image is a possible answer and would look the same
    // as no answer yet.
    bool delivered = false;
    // There is no settle between the update and this load, so the load must find the picture even
    // if it is asked for straight after the store's completion.
    doc->loadCorrectedImageWithIndex(0, true, [&](pf::ImagePtr image) {
        corrected = image;
        delivered = true;
    });
    ASSERT_TRUE(modeltest::runUntil([&] { return delivered; }));
    ASSERT_TRUE(corrected);
    // The page picture is 32 wide, so 30 proves that the corrected picture was read.
    EXPECT_EQ(corrected->pixelWidth(), 30);

    std::optional<bool> refused;
    doc->updateWithIndex(5, modeltest::solidImage(4, 4), [&](bool ok) { refused = ok; });
    EXPECT_EQ(refused, false);
    bool nilDelivered = false;
    doc->loadCorrectedImageWithIndex(5, false, [&](pf::ImagePtr image) { nilDelivered = !image; });
    // For a bad index the callback runs with null before the call returns, so no wait is needed.
    EXPECT_TRUE(nilDelivered);
}

TEST_F(PageTest, ThumbnailLoadsAsynchronouslyOnMain) {
    addPages(1);
    pf::ImagePtr thumb;
    bool done = false;
    doc->loadThumbImageWithIndex(0, [&](pf::ImagePtr image) {
        EXPECT_TRUE(pf::RunLoop::isMainThread());
        thumb = image;
        done = true;
    });
    ASSERT_TRUE(modeltest::runUntil([&] { return done; }));
    EXPECT_TRUE(thumb);
    bool nilDone = false;
    doc->loadThumbImageWithIndex(3, [&](pf::ImagePtr image) { nilDone = !image; });
    // Index 3 has no page; the null answer comes at once and not through the main loop.
    EXPECT_TRUE(nilDone);
}

}  // namespace

namespace {

// Stores of one page made back to back (each completing before the next is
// made, as a screen does) queue their file writes on the concurrent document
// queue; the newest picture must be the one left on disk, never an older
// one whose write happened to finish later.
TEST_F(PageTest, BackToBackStoresOfAPageLeaveTheNewestPictureOnDisk) {
    addPages(1);
    // A large noisy picture takes long to encode, the small plain one after
    // it very little: unordered, the older write would finish last.
    cv::Mat noise(2400, 3200, CV_8UC4);
    // The upper bound of randu is exclusive, so 256 lets the colours run from 0 to 255, while
    // alpha, between 255 and 256, is fixed at 255.
    cv::randu(noise, cv::Scalar(0, 0, 0, 255), cv::Scalar(256, 256, 256, 256));
    auto slow = pf::Image::fromMat(noise);
    auto fast = modeltest::solidImage(64, 48, cv::Scalar(250, 250, 250, 255));
    for (const auto& image : {slow, fast}) {
        std::optional<bool> r;
        doc->replaceWithIndex(0, image, image, std::make_shared<DXImageFolderImageInfoObj>(), [&](bool ok) { r = ok; });
        // This waits for the completion, not for the files, so the small picture is stored while
        // the large one may still be encoding.
        ASSERT_TRUE(modeltest::runUntil([&] { return r.has_value(); }));
        ASSERT_TRUE(*r);
    }
    modeltest::settle();
    const auto name = doc->imageNameAry().at(0);
    for (const auto& path : {pagePath(name, ".png"), pagePath(name, "_thumb.png"), originalPath(name)}) {
        cv::Mat stored = cv::imread(path.string(), cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(stored.empty()) << path;
        // The width of 64 also holds for the thumbnail, so a picture smaller than the thumbnail
        // size is not enlarged.
        EXPECT_EQ(stored.cols, 64) << path;
        // The plain picture has a grey value of 250, with 3 allowed for JPEG loss; the noise would
        // average about 128.
        EXPECT_NEAR(cv::mean(stored)[0], 250, 3) << path;
    }
}

}  // namespace
