/*
 * Runs the download and thumbnail queues, and the asset property helpers, against the platform's
 * image manager and photo library. The fixture resets those shared objects, records every progress
 * and finished notification, and drains outstanding work before it goes away. Tests pause the
 * manager to hold a request open, add assets with a collecting callback, then turn the main run
 * loop until the expected outcomes are in. Counts of requests, outcomes and posts show whether
 * jobs were merged, cancelled or refused.
 */
#include "Cellarbase/Sources/DevKit/PhotoQueue/PHAssetDownloadQueue.h"
#include "Cellarbase/Sources/DevKit/PhotoQueue/PHAssetProperties.h"
#include "Cellarbase/Sources/DevKit/PhotoQueue/PHAssetThumbnailQueueMaker.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Photos/PHImageManager.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

namespace {

// OpenCV takes rows before columns, hence height first: solidImage(40, 30) is a matrix of 30 rows
// and 40 columns with four 8-bit channels.
pf::ImagePtr solidImage(int width, int height) {
    return pf::Image::fromMat(cv::Mat(height, width, CV_8UC4, cv::Scalar(10, 20, 30, 255)));
}

// One notification as its observer saw it. The object is kept as a bare address, for identity
// comparison only, and progress stays empty when the post carried none.
struct Posted {
    std::string name;
    const void* object;
    std::optional<double> progress;
    bool onMain;
};

// Outcomes gathered by one or more callbacks. Once a callback has run off the main thread,
// allOnMain stays false.
template <class Outcome>
struct Got {
    std::vector<Outcome> outcomes;
    bool allOnMain = true;
};

class PhotoQueueTest : public ::testing::Test {
protected:
    // The manager and the library are shared by the whole process, so they are emptied first;
    // otherwise request counts and assets of an earlier test would show up in this one.
    void SetUp() override {
        manager().reset();
        pf::PHPhotoLibrary::shared().removeAll();
        for (const char* name : {PHAssetDownloadQueue::progressNotification, PHAssetDownloadQueue::finishedNotification}) {
            // The null object sets no filter, so posts about every asset are recorded; tests then
            // compare the object themselves.
            observers.push_back(pf::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const pf::Notification& n) {
                    std::optional<double> progress;
                    // Finished posts have no such key, and at() would throw on it.
                    if (n.userInfo.count(uniqueProcessProgressKey))
                        progress = n.userInfo.at(uniqueProcessProgressKey).asDouble();
                    posted.push_back({n.name, n.object.get(), progress, pf::RunLoop::isMainThread()});
                }));
        }
    }
    // The order matters: a paused manager could not become idle, so it is released first. The run
    // loop is then drained while the observers are still registered, and they are removed before
    // the fixture dies because their callbacks hold this.
    void TearDown() override {
        manager().setPaused(false);
        manager().waitUntilIdle();
        pf::RunLoop::main().runUntilIdle();
        for (auto id : observers) pf::NotificationCenter::defaultCenter().removeObserver(id);
        pf::PHPhotoLibrary::shared().removeAll();
    }
    static pf::PHImageManager& manager() { return pf::PHImageManager::defaultManager(); }

    // The callback keeps a reference to got, so got must outlive the job. Passing the same one to
    // several adds gathers all their outcomes in one list.
    template <class Queue>
    typename Queue::Completion collect(Got<typename Queue::Outcome>& got) {
        return [&got](const typename Queue::Outcome& o) {
            got.outcomes.push_back(o);
            got.allOnMain = got.allOnMain && pf::RunLoop::isMainThread();
        };
    }
    // Callbacks and notifications arrive through the main run loop, so a test has to turn it
    // instead of blocking. The wait is limited, and the tests assert its result, so a condition
    // that is never met fails the test instead of hanging it.
    bool runUntil(const std::function<bool()>& done) { return pf::RunLoop::main().runUntil(done, 5); }
    std::vector<Posted> postedNamed(const std::string& name) const {
        std::vector<Posted> out;
        for (const auto& p : posted)
            if (p.name == name) out.push_back(p);
        return out;
    }

    std::vector<pf::ObserverId> observers;
    std::vector<Posted> posted;
};

TEST_F(PhotoQueueTest, SharedQueuesHaveTheirWidthsAndLiveForTheRun) {
    EXPECT_EQ(PHAssetDownloadQueue::shared()->queue().maxConcurrentOperationCount(), 6);
    EXPECT_EQ(PHAssetThumbnailQueueMaker::shared()->queue().maxConcurrentOperationCount(), 3);
    EXPECT_EQ(PHAssetDownloadQueue::shared().get(), PHAssetDownloadQueue::shared().get());
    EXPECT_EQ(PHAssetThumbnailQueueMaker::shared().get(), PHAssetThumbnailQueueMaker::shared().get());
    // The names are spelled out here, so a change to either constant is noticed.
    EXPECT_STREQ(PHAssetDownloadQueue::progressNotification, "PHAssetContentUniqueProcessQueueNotification");
    EXPECT_STREQ(PHAssetDownloadQueue::finishedNotification, "PHAssetContentUniqueFinishedQueueNotification");
}

TEST_F(PhotoQueueTest, TwoRequestsForOneCloudPhotoMakeOneDownloadWithProgressOnMain) {
    auto queue = PHAssetDownloadQueue::makeQueue(2);
    auto asset = pf::PHAsset::makeImage("cloud-photo", solidImage(40, 30), /*local=*/false);
    manager().setDownloadSteps({0.25, 0.75, 1.0});
    // Holds the first download open until the second add is in. Without the pause the first job
    // might finish early, and the second add would not join it.
    manager().setPaused(true);
    Got<PHAssetContentQueue::Outcome> got;
    queue->add(asset, collect<PHAssetContentQueue>(got));
    queue->add(asset, collect<PHAssetContentQueue>(got));
    manager().setPaused(false);
    ASSERT_TRUE(runUntil([&] { return got.outcomes.size() == 2 && !postedNamed(PHAssetDownloadQueue::finishedNotification).empty(); }));
    // Delivers whatever is still queued, so that a surplus outcome or notification would be seen
    // by the exact counts below.
    pf::RunLoop::main().runUntilIdle();

    // Two adds led to one library request, yet both callbacks were answered.
    EXPECT_EQ(manager().requestCount(), 1);
    ASSERT_EQ(got.outcomes.size(), 2u);
    for (const auto& o : got.outcomes) {
        ASSERT_TRUE(o.isSuccess());
        EXPECT_TRUE(o.value());
    }
    EXPECT_TRUE(got.allOnMain);
    auto progress = postedNamed(PHAssetDownloadQueue::progressNotification);
    // One post for each of the three download steps set above, in their order.
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(progress[0].progress, 0.25);
    EXPECT_EQ(progress[2].progress, 1.0);
    auto finished = postedNamed(PHAssetDownloadQueue::finishedNotification);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_FALSE(finished[0].progress.has_value());
    for (const auto& p : posted) {
        EXPECT_EQ(p.object, asset.get());
        EXPECT_TRUE(p.onMain);
    }
    // The asset was made as not local, so the finished download has changed its flag.
    EXPECT_TRUE(isLocallyAvailable(*asset));
}

TEST_F(PhotoQueueTest, VideosDownloadAndEmptyAnswersGiveFalseWithAFinishedNotification) {
    auto queue = PHAssetDownloadQueue::makeQueue(2);
    auto video = pf::PHAsset::makeVideo("video", {1, 2, 3}, /*local=*/false);
    // An image asset without any content: the library answers it with no data, which counts as
    // success(false) and not as an error.
    auto empty = pf::PHAsset::makeImage("no-content", nullptr);
    Got<PHAssetContentQueue::Outcome> gotVideo, gotEmpty;
    queue->add(video, collect<PHAssetContentQueue>(gotVideo));
    queue->add(empty, collect<PHAssetContentQueue>(gotEmpty));
    // The finished posts are queued separately from the outcomes, so both kinds are awaited.
    ASSERT_TRUE(runUntil([&] {
        return gotVideo.outcomes.size() == 1 && gotEmpty.outcomes.size() == 1 &&
               postedNamed(PHAssetDownloadQueue::finishedNotification).size() == 2;
    }));
    EXPECT_TRUE(gotVideo.outcomes[0].value());
    ASSERT_TRUE(gotEmpty.outcomes[0].isSuccess());
    EXPECT_FALSE(gotEmpty.outcomes[0].value());
    EXPECT_FALSE(postedNamed(PHAssetDownloadQueue::progressNotification).empty());  // the video's download
}

TEST_F(PhotoQueueTest, AudioIsNotSupportedAndPostsNothing) {
    auto queue = PHAssetDownloadQueue::makeQueue(1);
    auto audio = std::make_shared<pf::PHAsset>("audio", pf::PHAssetMediaType::Audio);
    Got<PHAssetContentQueue::Outcome> got;
    queue->add(audio, collect<PHAssetContentQueue>(got));
    ASSERT_TRUE(runUntil([&] { return got.outcomes.size() == 1; }));
    // Gives a stray notification the chance to arrive; otherwise the check for none could pass too
    // early.
    pf::RunLoop::main().runUntilIdle();
    ASSERT_FALSE(got.outcomes[0].isSuccess());
    const auto& e = got.outcomes[0].error();
    EXPECT_EQ(e.domain, "NSCocoaErrorDomain");
    EXPECT_EQ(e.code, -1);
    EXPECT_EQ(e.localizedDescription(), "NotSupport");
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(manager().requestCount(), 0);
}

TEST_F(PhotoQueueTest, CancellingADownloadCancelsTheLibraryRequestAndStillPostsFinished) {
    auto queue = PHAssetDownloadQueue::makeQueue(1);
    auto asset = pf::PHAsset::makeImage("slow", solidImage(8, 8), /*local=*/false);
    // The paused manager leaves the request unanswered, so there is still a number to cancel.
    manager().setPaused(true);
    Got<PHAssetContentQueue::Outcome> got;
    queue->add(asset, collect<PHAssetContentQueue>(got));
    ASSERT_TRUE(runUntil([&] { return manager().requestCount() == 1; }));
    // The request number is stored once the request call has returned.
    auto record = queue->taskMapping().at("slow");
    ASSERT_TRUE(runUntil([&] { return record->reqeust().has_value(); }));
    // Copied out before the cancel, which takes the number from the record.
    const auto request = *record->reqeust();
    queue->cancel(asset);
    ASSERT_TRUE(runUntil([&] { return got.outcomes.size() == 1; }));
    EXPECT_TRUE(queue->isCancelError(got.outcomes[0].error()));
    EXPECT_EQ(manager().cancelledRequests(), std::vector<std::int32_t>{request});
    EXPECT_FALSE(record->reqeust().has_value());

    // Lets the library answer the cancelled request. Its handler still posts finished, although
    // the callback has already received the cancel error.
    manager().setPaused(false);
    ASSERT_TRUE(runUntil([&] { return postedNamed(PHAssetDownloadQueue::finishedNotification).size() == 1; }));
    pf::RunLoop::main().runUntilIdle();
    EXPECT_EQ(got.outcomes.size(), 1u);  // the late answer reaches no callback
    // The cancelled request has not made the content local.
    EXPECT_FALSE(isLocallyAvailable(*asset));
}

TEST_F(PhotoQueueTest, ThumbnailsAre160By160AndCloudOnlyPhotosFail) {
    auto queue = PHAssetThumbnailQueueMaker::shared();
    auto local = pf::PHAsset::makeImage("local", solidImage(300, 200));
    auto cloud = pf::PHAsset::makeImage("cloud", solidImage(300, 200), /*local=*/false);
    Got<PHAssetThumbnailQueue::Outcome> gotLocal, gotCloud;
    queue->add(local, collect<PHAssetThumbnailQueue>(gotLocal));
    // The thumbnail request forbids network access, so a photo that is only in the cloud yields no
    // image and ends in RequestFailed.
    queue->add(cloud, collect<PHAssetThumbnailQueue>(gotCloud));
    ASSERT_TRUE(runUntil([&] { return gotLocal.outcomes.size() == 1 && gotCloud.outcomes.size() == 1; }));
    ASSERT_TRUE(gotLocal.outcomes[0].isSuccess());
    // Aspect fill takes the larger of 160/300 and 160/200, which is 0.8; that gives 240 by 160,
    // more than the square needs in width, and the result is exactly 160 by 160.
    EXPECT_EQ(gotLocal.outcomes[0].value()->pixelWidth(), 160);
    EXPECT_EQ(gotLocal.outcomes[0].value()->pixelHeight(), 160);
    EXPECT_TRUE(gotLocal.allOnMain);
    ASSERT_FALSE(gotCloud.outcomes[0].isSuccess());
    EXPECT_EQ(gotCloud.outcomes[0].error().localizedDescription(), "RequestFailed");
    EXPECT_EQ(gotCloud.outcomes[0].error().code, -1);

    auto custom = PHAssetThumbnailQueueMaker::makeQueue(1, {64, 32});
    Got<PHAssetThumbnailQueue::Outcome> gotCustom;
    custom->add(local, collect<PHAssetThumbnailQueue>(gotCustom));
    ASSERT_TRUE(runUntil([&] { return gotCustom.outcomes.size() == 1; }));
    // A separate queue applies its own size, here not even square, to the same asset.
    EXPECT_EQ(gotCustom.outcomes[0].value()->pixelWidth(), 64);
    EXPECT_EQ(gotCustom.outcomes[0].value()->pixelHeight(), 32);
}

// No job is ever added here, so each state comes from the processor's check. The download queue
// reports finished for local content alone, and an asset without resources counts as unloaded. The
// thumbnail check accepts every asset, so even the cloud photo is finished.
TEST_F(PhotoQueueTest, StateWithoutAJobFollowsLocalAvailability) {
    auto download = PHAssetDownloadQueue::makeQueue(1);
    auto thumbnails = PHAssetThumbnailQueueMaker::makeQueue(1, {160, 160});
    auto local = pf::PHAsset::makeImage("local", solidImage(4, 4));
    auto cloud = pf::PHAsset::makeImage("cloud", solidImage(4, 4), false);
    auto bare = std::make_shared<pf::PHAsset>("bare", pf::PHAssetMediaType::Image);
    // The two queues are different template types, so a case fills one pointer and leaves the
    // other null.
    struct Case {
        std::shared_ptr<PHAssetContentQueue> downloadQueue;
        std::shared_ptr<PHAssetThumbnailQueue> thumbnailQueue;
        pf::PHAssetPtr asset;
        UniqueProcessState expected;
    } cases[] = {
        {download, nullptr, local, UniqueProcessState::finished},
        {download, nullptr, cloud, UniqueProcessState::unloaded},
        {download, nullptr, bare, UniqueProcessState::unloaded},
        {nullptr, thumbnails, cloud, UniqueProcessState::finished},
    };
    for (const auto& c : cases) {
        std::optional<UniqueProcessState> state;
        auto answer = [&state](UniqueProcessState s) { state = s; };
        if (c.downloadQueue) c.downloadQueue->state(c.asset, answer);
        else c.thumbnailQueue->state(c.asset, answer);
        // The answer may come later and writes to a local of this loop pass, so it is awaited
        // before the pass ends.
        ASSERT_TRUE(runUntil([&] { return state.has_value(); }));
        EXPECT_EQ(*state, c.expected) << c.asset->localIdentifier();
    }
}

// Takes any value, not just a Boolean, so that the table below can also build a resource with a
// malformed flag.
pf::PHAssetResource flag(pf::Value value) {
    return pf::PHAssetResource(pf::Dictionary{{"locallyAvailable", value}});
}

// Both answers are false when there is no resource or the flag is the string "yes". In the last
// case the first resource says false and the second true, and the first one wins.
TEST(PHAssetPropertiesTest, LocalAvailabilityAndDownloadNeedComeFromTheFirstResource) {
    struct Case {
        const char* name;
        std::vector<pf::PHAssetResource> resources;
        bool local, download;
    } cases[] = {
        {"none", {}, false, false},
        {"local", {flag(true)}, true, false},
        {"cloud", {flag(false)}, false, true},
        {"not a flag", {flag("yes")}, false, false},
        {"first decides",
         {flag(false), flag(true)},
         false, true},
    };
    for (const auto& c : cases) {
        pf::PHAsset asset("a", pf::PHAssetMediaType::Image);
        asset.setResources(c.resources);
        EXPECT_EQ(isLocallyAvailable(asset), c.local) << c.name;
        EXPECT_EQ(needsDownload(asset), c.download) << c.name;
    }
}

TEST(PHAssetPropertiesTest, CanEditContentAsksTheLibrarysCurrentAsset) {
    // This test runs without the fixture, so it empties the shared library itself, before and
    // after.
    pf::PHPhotoLibrary::shared().removeAll();
    auto asset = pf::PHAsset::makeImage("edit", nullptr);
    EXPECT_FALSE(canEditContent(*asset));  // cannot be fetched
    pf::PHPhotoLibrary::shared().addAsset(asset);
    EXPECT_TRUE(canEditContent(*asset));
    // The library holds this same object, so the next fetch sees the changed operations.
    asset->setEditOperations({pf::PHAssetEditOperation::Delete});
    EXPECT_FALSE(canEditContent(*asset));
    pf::PHPhotoLibrary::shared().removeAll();
}

}  // namespace
