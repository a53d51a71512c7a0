// The picker's photo-library gateway over the folder-backed library: which
// assets a listing gives and in what order, saves with and without access,
// and the size compression.

#include "Utils/KPImagePicker/Controllers/KPImageManager.h"

#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/RunLoop.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <atomic>
#include <filesystem>

namespace fs = std::filesystem;
using namespace pf;

namespace {

// Tests the photo-library calls against a library loaded from a folder, with small generated
// images. The photo library and the main run loop are shared by the tests, so the fixture resets
// the library before and after a test and drains the loop before giving up virtual time. For
// listings and saves the tests run the loop until the callback has been seen; thumbnails, full
// images and a save of no image are checked right after the call. solid passes the height first,
// because cv::Mat takes rows before columns.
ImagePtr solid(int w, int h) { return Image::fromMat(cv::Mat(h, w, CV_8UC4, cv::Scalar(10, 20, 30, 255))); }

// Sets the file's modification time ageSeconds into the past; the listing test relies on this for
// its order, where a larger age comes earlier.
void writePhoto(const fs::path& file, int w, int h, int ageSeconds) {
    fs::create_directories(file.parent_path());
    auto png = solid(w, h)->pngData();
    file::writeAtomically(file, std::string(png.begin(), png.end()));
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
}

std::vector<std::string> ids(const std::vector<PHAssetPtr>& assets) {
    std::vector<std::string> out;
    for (const auto& a : assets) out.push_back(a->localIdentifier());
    return out;
}

class KPImageManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().setVirtualTime(true);
        PHPhotoLibrary::shared().reset();
    }
    void TearDown() override {
        // Runs what is still queued, so that a late callback from this test does not reach the
        // next one.
        RunLoop::main().runUntilIdle();
        RunLoop::main().setVirtualTime(false);
        PHPhotoLibrary::shared().reset();
    }

    // Turns the callback into a return value. The wait has to finish before the return, because
    // the callback writes to got and done by reference. EXPECT is used since ASSERT needs a
    // function that returns void.
    std::vector<PHAssetPtr> load(const PHAssetCollectionPtr& album, int mediaType, bool needICloud) {
        std::vector<PHAssetPtr> got;
        std::atomic<bool> done{false};
        KPImageManager::loadAllAssetsWithAlbumCollection(album, mediaType, needICloud, [&](std::vector<PHAssetPtr> assets) {
            got = std::move(assets);
            done = true;
        });
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }));
        return got;
    }

    fwtest::TempSandbox sandbox;
};

TEST_F(KPImageManagerTest, ListingGivesTheLibraryOldestFirstAndLeavesOutHiddenBurstAndSharedAssets) {
    const fs::path folder = PHPhotoLibrary::defaultFolder();
    // By age the order is a-old, beach, b-new, which sorting by path would not give.
    writePhoto(folder / "b-new.png", 8, 8, 10);
    writePhoto(folder / "a-old.png", 8, 8, 300);
    writePhoto(folder / "Trips" / "beach.png", 8, 8, 100);
    PHPhotoLibrary::shared().loadFolder(folder);
    auto& library = PHPhotoLibrary::shared();
    auto hidden = PHAsset::makeImage("hidden", solid(4, 4));
    hidden->setHidden(true);
    auto burst = PHAsset::makeImage("burst-extra", solid(4, 4));
    burst->setBurstExtra(true);
    auto shared = PHAsset::makeImage("shared", solid(4, 4));
    shared->setSourceType(PHAssetSourceTypeCloudShared);
    // Date 1 is older than the files, so this asset heads the listing when it is included.
    shared->setCreationDate(1);
    auto video = PHAsset::makeVideo("clip", {1, 2});
    for (const auto& a : {hidden, burst, shared, video}) library.addAsset(a);

    // Media type 1 lists images, 2 videos and 0 both. The last argument lets the cloud-shared
    // image in, while the hidden and burst-extra ones stay out either way.
    EXPECT_EQ(ids(load(nullptr, 1, false)), (std::vector<std::string>{"a-old.png", "Trips/beach.png", "b-new.png"}));
    EXPECT_EQ(ids(load(nullptr, 1, true)), (std::vector<std::string>{"shared", "a-old.png", "Trips/beach.png", "b-new.png"}));
    EXPECT_EQ(ids(load(nullptr, 2, true)), (std::vector<std::string>{"clip"}));
    // Three files, the cloud-shared image and the video make 5.
    EXPECT_EQ(load(nullptr, 0, true).size(), 5u);

    auto albums = PHAssetCollection::fetchAssetCollectionsWithType(PHAssetCollectionType::Album, PHAssetCollectionSubtype::Any);
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_EQ(albums[0]->localizedTitle(), "Trips");
    EXPECT_EQ(ids(load(albums[0], 2, true)), (std::vector<std::string>{"Trips/beach.png"})) << "an album ignores the media type";
    auto recents = PHAssetCollection::fetchAssetCollectionsWithType(PHAssetCollectionType::SmartAlbum,
                                                                    PHAssetCollectionSubtype::SmartAlbumUserLibrary);
    ASSERT_EQ(recents.size(), 1u);
    // 3 matches the files loaded from the folder, not the seven assets now in the library.
    EXPECT_EQ(recents[0]->assetIdentifiers().size(), 3u);

    // A thumbnail is delivered before the call returns, from the file.
    ImagePtr thumb;
    KPImageManager::requestSmallImageWithAsset(load(nullptr, 1, false).front(), {100, 100}, [&](ImagePtr i) { thumb = i; });
    EXPECT_TRUE(thumb);
}

TEST_F(KPImageManagerTest, SavingAnImageNeedsAccessAndReportsADenialAsAnError) {
    struct Case {
        // status is the access before the save; answer is what a permission request would return,
        // and it decides the outcome only in the NotDetermined rows.
        PHAuthorizationStatus status, answer;
        bool saved;
    };
    const Case cases[] = {
        {PHAuthorizationStatus::Authorized, PHAuthorizationStatus::Authorized, true},
        {PHAuthorizationStatus::NotDetermined, PHAuthorizationStatus::Authorized, true},
        {PHAuthorizationStatus::NotDetermined, PHAuthorizationStatus::Denied, false},
        {PHAuthorizationStatus::Denied, PHAuthorizationStatus::Authorized, false},
        {PHAuthorizationStatus::Restricted, PHAuthorizationStatus::Authorized, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.status) * 10 + int(c.answer));
        PHPhotoLibrary::shared().reset();
        // Starts from an empty folder, so that one saved image is the only asset and gets the name
        // created-1.png.
        fs::remove_all(PHPhotoLibrary::defaultFolder());
        PHPhotoLibrary::shared().loadFolder(PHPhotoLibrary::defaultFolder());
        PHPhotoLibrary::setAuthorizationStatus(c.status);
        PHPhotoLibrary::setRequestAnswer(c.answer);
        // The outer optional says whether the callback ran and the inner one holds its error, so
        // success is an outer value with an empty inner one.
        std::optional<std::optional<Error>> result;
        KPImageManager::saveImageToAlbum(solid(6, 4), [&](std::optional<Error> e) {
            EXPECT_TRUE(RunLoop::isMainThread());
            result = e;
        });
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }));
        EXPECT_EQ(!result->has_value(), c.saved);
        EXPECT_EQ(PHPhotoLibrary::shared().allAssets().size(), c.saved ? 1u : 0u);
        EXPECT_EQ(fs::exists(PHPhotoLibrary::defaultFolder() / "created-1.png"), c.saved);
    }
    // No image: answered at once, without error.
    std::optional<std::optional<Error>> none;
    KPImageManager::saveImageToAlbum(nullptr, [&](std::optional<Error> e) { none = e; });
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
}

TEST_F(KPImageManagerTest, SizeCompressionFitsTheMaximumAndLeavesFittingImagesAlone) {
    struct Case {
        int w, h;
        double maxW, maxH;
        int outW, outH;
        bool same;
    };
    // The smaller ratio decides: for 500 by 4000 it is 1000 / 4000 = 0.25 against 2 for the width,
    // which gives 125 by 1000. A limit of 0 or -1 leaves the image as it is.
    const Case cases[] = {
        {4000, 3000, 1000, 1000, 1000, 750, false}, {3000, 4000, 1000, 1000, 750, 1000, false},
        {500, 4000, 1000, 1000, 125, 1000, false},  {1000, 1000, 1000, 1000, 1000, 1000, true},
        {4000, 3000, 0, 1000, 4000, 3000, true},    {4000, 3000, 1000, -1, 4000, 3000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto image = solid(c.w, c.h);
        auto out = KPImageManager::compressSizeWithImage(image, c.maxW, c.maxH);
        ASSERT_TRUE(out);
        // Compares pointers: an unchanged image must be the same object, not a copy.
        EXPECT_EQ(out == image, c.same);
        EXPECT_EQ(out->pixelWidth(), c.outW);
        EXPECT_EQ(out->pixelHeight(), c.outH);
    }
    auto reencoded = KPImageManager::compressQualityWithImage(solid(5, 3));
    EXPECT_EQ(reencoded->pixelWidth(), 5);
}

TEST_F(KPImageManagerTest, FullImageRequestsAnswerAtOnceForVideosAndCloudTellsWhereTheDataIs) {
    auto video = PHAsset::makeVideo("clip", {1});
    bool called = false;
    // For a video the callback runs inside the call with no image, error or info, and the invalid
    // id is returned.
    EXPECT_EQ(KPImageManager::requestOriginalImageWithAsset(video, {10, 10},
                                                            [&](ImagePtr i, std::optional<Error> e, const Dictionary& info) {
                                                                called = true;
                                                                EXPECT_FALSE(i);
                                                                EXPECT_FALSE(e);
                                                                EXPECT_TRUE(info.empty());
                                                            }),
              PHInvalidImageRequestID);
    EXPECT_TRUE(called);
    // The false marks the image data as not stored locally.
    auto cloud = PHAsset::makeImage("cloud", solid(4, 4), false);
    EXPECT_TRUE(KPImageManager::isIcloudAsset(cloud));
    EXPECT_FALSE(KPImageManager::isIcloudAsset(PHAsset::makeImage("local", solid(4, 4))));
    // Built from an id and a type alone, this asset has no image data, yet that does not make it a
    // cloud one.
    EXPECT_FALSE(KPImageManager::isIcloudAsset(std::make_shared<PHAsset>("bare", PHAssetMediaType::Image)));
    ImagePtr full;
    EXPECT_NE(KPImageManager::requestOriginalImageWithAsset(cloud, {4, 4},
                                                            [&](ImagePtr i, std::optional<Error>, const Dictionary&) { full = i; }),
              PHInvalidImageRequestID);
    EXPECT_TRUE(full) << "the full image is downloaded from the cloud";
    // The request above brought the data in, so the same asset no longer counts as a cloud one;
    // the earlier check has to come before it.
    EXPECT_FALSE(KPImageManager::isIcloudAsset(cloud));
}

}  // namespace
