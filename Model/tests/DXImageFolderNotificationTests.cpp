// Document notifications and batch updates.

#include "Model/DXImageFolderAgg.h"
#include "Model/tests/ModelTestSupport.h"
#include "Platform/Foundation/Dispatch.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using modeltest::NotificationLog;

// The log takes these names together with a document pointer, so it records only what that
// document posts.
const std::vector<std::string> kAllNames = {
    DXImageFolderAgg::kAddDocumentNotification, DXImageFolderAgg::kRenameDocumentNotification,
    DXImageFolderAgg::kUpdateDocumentNotification, DXImageFolderAgg::kManageDocumentNotification,
    DXImageFolderAgg::kDeleteDocumentNofication};

// The tests below post these words as plain text while the log listens through the constants, so a
// changed constant would leave those posts unrecorded.
TEST(DXImageFolderAggNotifications, NamesAreTheStoredWords) {
    EXPECT_STREQ(DXImageFolderAgg::kAddDocumentNotification, "AddDocument");
    EXPECT_STREQ(DXImageFolderAgg::kRenameDocumentNotification, "RenameDocument");
    EXPECT_STREQ(DXImageFolderAgg::kUpdateDocumentNotification, "UpdateDocument");
    EXPECT_STREQ(DXImageFolderAgg::kManageDocumentNotification, "ManageDocument");
    EXPECT_STREQ(DXImageFolderAgg::kDeleteDocumentNofication, "DeleteDocument");
}

// During a batch a repeated name moves to the end of the waiting list. Update, Manage, Update
// therefore ends as Manage, Update: the first Update gives way to the later one.
TEST(DXImageFolderAggNotifications, BatchHoldsBackEachNameOnceInTheOrderOfItsLastPost) {
    struct Case {
        std::vector<std::string> posts;
        std::vector<std::string> withoutBatch;
        std::vector<std::string> atEnd;
    };
    const Case cases[] = {
        {{"UpdateDocument", "ManageDocument", "UpdateDocument"},
         {"UpdateDocument", "ManageDocument", "UpdateDocument"},
         {"ManageDocument", "UpdateDocument"}},
        {{"UpdateDocument", "UpdateDocument", "UpdateDocument", "UpdateDocument", "UpdateDocument"},
         {"UpdateDocument", "UpdateDocument", "UpdateDocument", "UpdateDocument", "UpdateDocument"},
         {"UpdateDocument"}},
        {{"AddDocument", "RenameDocument", "AddDocument", "DeleteDocument"},
         {"AddDocument", "RenameDocument", "AddDocument", "DeleteDocument"},
         {"RenameDocument", "AddDocument", "DeleteDocument"}},
    };
    for (const auto& c : cases) {
        auto doc = std::make_shared<DXImageFolderAgg>();
        NotificationLog log(kAllNames, doc.get());
        for (const auto& n : c.posts) doc->postDocumentNotification(n);
        // On the main thread and outside a batch, posts arrive before the call returns, repeats
        // included, so no waiting is needed here.
        EXPECT_EQ(log.names(), c.withoutBatch);
        for (auto object : log.objects()) EXPECT_EQ(object, doc.get());
        log.clear();

        // The returned identifier must be kept for as long as the batch should last, because
        // releasing it closes the batch to new posts.
        auto batch = doc->beginBatchUpdating();
        for (const auto& n : c.posts) doc->postDocumentNotification(n);
        EXPECT_TRUE(log.names().empty());
        doc->endBatchUpdating(batch);
        EXPECT_EQ(log.names(), c.atEnd);
    }
}

// Ending the older batch while the newer one is open delivers nothing. Once the newer identifier
// is released, "ManageDocument" goes out at once, but the held "UpdateDocument" waits for an
// explicit end. That is why the final order is Manage, Update, the reverse of the posting order.
TEST(DXImageFolderAggNotifications, OnlyTheNewestBatchEndsAndAReleasedIdentifierStillFlushes) {
    auto doc = std::make_shared<DXImageFolderAgg>();
    NotificationLog log(kAllNames, doc.get());
    auto older = doc->beginBatchUpdating();
    auto newer = doc->beginBatchUpdating();
    EXPECT_NE(older->value, newer->value);
    EXPECT_EQ(newer->value.size(), 36u);
    doc->postDocumentNotification("UpdateDocument");
    doc->endBatchUpdating(older);
    EXPECT_TRUE(log.names().empty());  // a newer batch is open: the list is kept

    newer.reset();  // dropped without ending: closed for new posts
    doc->postDocumentNotification("ManageDocument");
    EXPECT_EQ(log.names(), (std::vector<std::string>{"ManageDocument"}));
    doc->endBatchUpdating(older);
    EXPECT_EQ(log.names(), (std::vector<std::string>{"ManageDocument", "UpdateDocument"}));
}

// A post from another thread is queued for the main thread, and whether a batch holds it back is
// decided when it runs there. A batch opened after the post was made can therefore still catch it.
TEST(DXImageFolderAggNotifications, PostsFromOtherThreadsAreJudgedOnTheMainThread) {
    auto doc = std::make_shared<DXImageFolderAgg>();
    NotificationLog log(kAllNames, doc.get());
    // After join() the call has returned, yet nothing is delivered until the main thread handles
    // its queue. The lambda holds its own reference to the document.
    std::thread([doc] { doc->postDocumentNotification("UpdateDocument"); }).join();
    EXPECT_TRUE(log.names().empty());
    auto batch = doc->beginBatchUpdating();  // open when the post reaches main
    modeltest::settle();
    EXPECT_TRUE(log.names().empty());
    doc->endBatchUpdating(batch);
    EXPECT_EQ(log.names(), (std::vector<std::string>{"UpdateDocument"}));

    std::thread([doc] { doc->postDocumentNotification("ManageDocument"); }).join();
    modeltest::settle();
    EXPECT_EQ(log.names(), (std::vector<std::string>{"UpdateDocument", "ManageDocument"}));
}

TEST(DXImageFolderAggNotifications, BeginAndEndFromABackgroundThreadRunOnMain) {
    auto doc = std::make_shared<DXImageFolderAgg>();
    NotificationLog log(kAllNames, doc.get());
    // The flag is atomic because the worker sets it while the main thread reads it.
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        auto batch = doc->beginBatchUpdating();
        doc->postDocumentNotification("UpdateDocument");
        doc->postDocumentNotification("UpdateDocument");
        doc->endBatchUpdating(batch);
        finished = true;
    });
    // The worker's begin and end calls need the main thread to run, so its queue must be served
    // before join(). Joining first would leave both threads waiting for each other.
    modeltest::runUntil([&] { return finished.load(); });
    worker.join();
    modeltest::settle();
    EXPECT_EQ(log.names(), (std::vector<std::string>{"UpdateDocument"}));
}

}  // namespace
