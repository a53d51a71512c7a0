// Storage paths, the document name generator and the document queue.

#include "Model/DXImageFolderGlobalQueue.h"
#include "Model/DXImageFolderPathVal.h"
#include "Model/Support/DXModelSupport.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

TEST(DXImageFolderPathVal, ShortFormCountsUpWithinADayAndRestartsOtherwise) {
    struct Case {
        const char* previous;
        const char* expected;
    };
    // The counter is padded to two digits but may grow past them, so 99 becomes 100, and "1" is
    // read as a number and gives 02. Another day, no number, or a number below 1 starts again at
    // 01.
    const Case cases[] = {
        {"", "12-14-26 01"},
        {"12-14-26 09", "12-14-26 10"},
        {"12-14-26 99", "12-14-26 100"},
        {"12-14-26 1", "12-14-26 02"},
        {"12-13-26 05", "12-14-26 01"},
        {"12-14-26 abc", "12-14-26 01"},
        {"12-14-26 0", "12-14-26 01"},
        {"12-14-26 -3", "12-14-26 01"},
        {"12-14-26", "12-14-26 01"},
        {"12-14-26 ", "12-14-26 01"},
    };
    // The previous name is added to the message because all cases fail on this same line.
    for (const auto& c : cases) EXPECT_EQ(DXImageFolderPathVal::nextShortForm("12-14-26", c.previous), c.expected) << c.previous;
}

TEST(DXImageFolderPathVal, GeneratedNamesCreateTheirFolderAndRecordTheCounter) {
    fwtest::TempSandbox sandbox;
    std::string today = dxmodel::formatLocalDate(dxmodel::currentMilliseconds(), "MM-dd-yy");
    std::string first = DXImageFolderPathVal::generateDocumentName();
    EXPECT_EQ(first, "Foliowright " + today + " 01");
    EXPECT_TRUE(fs::is_directory(DXImageFolderPathVal::homeFolderPath() + "/" + first));
    // The counter is kept in its short form, without the "Foliowright" prefix, which is the form
    // nextShortForm reads back.
    EXPECT_EQ(pf::UserDefaults::standard().stringForKey("PREF_PREVIOUS_DOCUMENT_NAME"), today + " 01");
    // The second call continues from the stored value, so 01 becomes 02.
    EXPECT_EQ(DXImageFolderPathVal::generateDocumentName(), "Foliowright " + today + " 02");
}

TEST(DXImageFolderPathVal, GeneratorSkipsNamesWhoseFolderExists) {
    fwtest::TempSandbox sandbox;
    std::string today = dxmodel::formatLocalDate(dxmodel::currentMilliseconds(), "MM-dd-yy");
    // A user renamed a document to exactly the next generated name.
    std::string taken = DXImageFolderPathVal::homeFolderPath() + "/Foliowright " + today + " 01";
    // Only the folder exists and no counter is stored, so the generator first arrives at 01, finds
    // it taken and moves on to 02.
    fs::create_directories(taken);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // generator runs.
    std::ofstream(taken + "/args.plist") << "keep";
    std::string name = DXImageFolderPathVal::generateDocumentName();
    EXPECT_EQ(name, "Foliowright " + today + " 02");
    EXPECT_EQ(pf::UserDefaults::standard().stringForKey("PREF_PREVIOUS_DOCUMENT_NAME"), today + " 02");
    std::ifstream kept(taken + "/args.plist");
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "keep");
}

TEST(DXImageFolderPathVal, SubfoldersAreCreatedOnDemand) {
    fwtest::TempSandbox sandbox;
    std::string path = DXImageFolderPathVal::documentsSubfolderPath("/edit_signture");
    // The argument is appended as it is, so its leading slash is part of the contract.
    EXPECT_EQ(path, DXImageFolderPathVal::documentsPath() + "/edit_signture");
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::is_directory(DXImageFolderPathVal::originalFolderPath()));
    EXPECT_TRUE(DXImageFolderPathVal::homeFolderPath().ends_with("/Documents/HomeFolder"));
}

TEST(DXImageFolderGlobalQueue, WidthFollowsPhysicalMemory) {
    constexpr std::int64_t GiB = 1073741824;
    struct Case {
        std::int64_t bytes;
        int width;
    };
    // The width is the number of whole GiB plus one, held between 2 and 5. One byte below 2 GiB
    // gives 1 + 1 = 2, 2.5 GiB gives 3, and from 4 GiB on it stays at 5.
    const Case cases[] = {
        {0, 2}, {GiB / 2, 2}, {GiB, 2}, {2 * GiB - 1, 2}, {2 * GiB, 3}, {5 * GiB / 2, 3},
        {3 * GiB, 4}, {4 * GiB, 5}, {5 * GiB - 1, 5}, {5 * GiB, 5}, {6 * GiB, 5}, {64 * GiB, 5},
    };
    for (const auto& c : cases) EXPECT_EQ(DXImageFolderGlobalQueue::widthForPhysicalMemory(c.bytes), c.width) << c.bytes;
    // The real width depends on the machine running the test, so just its limits are checked.
    EXPECT_GE(DXImageFolderGlobalQueue::width(), 2);
    EXPECT_LE(DXImageFolderGlobalQueue::width(), 5);
}

TEST(DXImageFolderGlobalQueue, RunInsideAnOperationRunsInlineAndAddDoesNot) {
    // addedAtReturn starts as true, the failing value, so the test cannot pass if the line that
    // sets it is never reached.
    std::atomic<bool> sawQueue{false}, ranInline{false}, addedAtReturn{true}, addedRan{false};
    pf::Semaphore done(0);
    DXImageFolderGlobalQueue::add([&] {
        sawQueue = DXImageFolderGlobalQueue::isCurrent();
        // The gate is shared because the inner operation may still be using it after the outer one
        // has returned.
        auto gate = std::make_shared<pf::Semaphore>(0);
        DXImageFolderGlobalQueue::add([&, gate] {
            gate->wait(2.0);  // had add() run inline, this would time out first
            addedRan = true;
            done.signal();
        });
        // Read before the gate opens, so it is false even if another worker has already started
        // the inner operation.
        addedAtReturn = addedRan.load();
        gate->signal();
        bool inlineRan = false;
        // inlineRan is a plain local, read right after the call, so run() must have finished the
        // work by the time it returns.
        DXImageFolderGlobalQueue::run([&] { inlineRan = true; });
        ranInline = inlineRan;
        done.signal();
    });
    // Two waits for two signals, one from each operation; they also keep the locals captured by
    // reference alive until both are done.
    done.wait();
    done.wait();
    EXPECT_TRUE(sawQueue);
    EXPECT_TRUE(ranInline);
    EXPECT_FALSE(addedAtReturn);
    EXPECT_TRUE(addedRan);
    EXPECT_FALSE(DXImageFolderGlobalQueue::isCurrent());
}

}  // namespace
