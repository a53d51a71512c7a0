// The page-text search index and the document search.

#include "Model/DXImageFolderArrayAgg.h"
#include "Model/DXImageFolderPathVal.h"
#include "Model/DXImageFolderSearchMetaObj.h"
#include "Model/tests/ModelTestSupport.h"
#include "Platform/Foundation/Console.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/Statement.h>

namespace {

// Gives each test a sandbox and helpers to fill the search index by hand. Most tests pair made-up
// documents with rows written by index(), so they need neither picture files nor text recognition.
class SearchTest : public ::testing::Test {
protected:
    void TearDown() override { modeltest::settle(); }

    // Runs a search and returns the names of the documents found.
    std::vector<std::string> search(DXImageFolderArrayAgg& library, const std::string& text) {
        std::optional<std::vector<std::string>> found;
        library.searchDocuments(text, [&](std::vector<DXImageFolderAggPtr> docs, std::string echoed) {
            EXPECT_TRUE(pf::RunLoop::isMainThread());
            // The search hands its text back with the result, so a caller can tell which request
            // an answer belongs to.
            EXPECT_EQ(echoed, text);
            std::vector<std::string> names;
            for (const auto& d : docs) names.push_back(d->name());
            found = names;
        });
        EXPECT_TRUE(modeltest::runUntil([&] { return found.has_value(); }));
        return found.value_or(std::vector<std::string>{});
    }

    // Writes a row directly and skips recognition. The wait at the end makes the row visible to
    // the next search; the lambda copies its strings because it runs later.
    void index(const std::string& page, const std::string& text) {
        auto& meta = DXImageFolderSearchMetaObj::shared();
        ASSERT_TRUE(meta.openDatabase());
        meta.asyncWrite([page, text](SQLite::Database& db) { DXImageFolderSearchMetaObj::saveMeta(db, page, text); });
        meta.waitForPendingAccesses();
    }

    // Builds a document in memory with a name and a page list and no files, which is all a search
    // looks at.
    DXImageFolderAggPtr document(const std::string& name, std::vector<std::string> pages) {
        auto doc = std::make_shared<DXImageFolderAgg>();
        doc->setName(name);
        doc->setImageNameAry(std::move(pages));
        return doc;
    }

    fwtest::TempSandbox sandbox;
};

TEST_F(SearchTest, APageIsFoundByTheTextRecognisedFromItsPicture) {
    auto library = DXImageFolderArrayAgg::create();
    auto doc = library->createTempFolder();
    // The document is saved into the library before the page is added, so that a search of this
    // library can find it.
    library->saveTempFolderWithModel(doc);
    auto picture = modeltest::textImage("INVOICE 4711");
    std::optional<bool> ok;
    doc->addWithOriginalImage(picture, picture, std::make_shared<DXImageFolderImageInfoObj>(),
                              [&](bool r) { ok = r; });
    ASSERT_TRUE(modeltest::runUntil([&] { return ok.has_value(); }));
    // The completion comes before recognition has finished; settle waits until the row is written
    // too.
    modeltest::settle();
    // The picture shows capitals and the search is in lower case, so this also covers matching
    // without regard to case.
    EXPECT_EQ(search(*library, "invoice"), (std::vector<std::string>{doc->name()}));
    EXPECT_EQ(search(*library, "4711"), (std::vector<std::string>{doc->name()}));
    EXPECT_TRUE(search(*library, "receipt").empty());
}

TEST_F(SearchTest, SearchTextIsMatchedLiterally) {
    auto library = DXImageFolderArrayAgg::create();
    auto percent = document("Plain", {"P1"});
    auto paren = document("Other", {"P2"});
    auto named = document("Budget (draft)", {"P3"});
    auto apostrophe = document("Notes", {"P4"});
    library->list = {percent, paren, named, apostrophe};
    index("P1", "discount 50% off");
    index("P2", "call (555) now");
    index("P3", "nothing here");
    index("P4", "old text");
    // The second save for P4 replaces the first. Its apostrophe and SQL words must be stored as
    // plain text.
    index("P4", "it's fine; DROP TABLE x");
    struct Case {
        const char* text;
        std::vector<std::string> found;
    };
    // "%" finds just the text that holds a percent sign, and "_" finds nothing, so neither acts as
    // a LIKE wildcard. "d.*t" would match "discount" if it were taken as a pattern. "(" matches
    // one page text and one document name, listed in library order.
    const Case cases[] = {
        {"50%", {"Plain"}},
        {"%", {"Plain"}},
        {"(", {"Other", "Budget (draft)"}},
        {"(555)", {"Other"}},
        {"_", {}},
        {".", {}},
        {"d.*t", {}},
        {"BUDGET", {"Budget (draft)"}},
        {"it's", {"Notes"}},
        {"old", {}},
        {"DISCOUNT", {"Plain"}},
    };
    for (const auto& c : cases) EXPECT_EQ(search(*library, c.text), c.found) << c.text;

    // One row per page: a second save replaces the text.
    std::optional<int> rows;
    DXImageFolderSearchMetaObj::shared().asyncRead([&](SQLite::Database* db, const std::optional<std::string>&) {
        SQLite::Statement q(*db, "SELECT COUNT(*) FROM search_meta WHERE name = 'P4'");
        q.executeStep();
        rows = q.getColumn(0).getInt();
    });
    // The read callback fills a local variable, so the test must wait for it before it reads the
    // value or returns.
    DXImageFolderSearchMetaObj::shared().waitForPendingAccesses();
    EXPECT_EQ(rows, 1);
}

TEST_F(SearchTest, EachDocumentOnceInLibraryOrderWithFolderContentsInPlace) {
    auto library = DXImageFolderArrayAgg::create();
    auto first = document("Alpha", {"A1", "A2"});
    auto inner = document("Inner", {"I1"});
    auto box = std::make_shared<DXImageFolderVirtual>();
    box->setName("Box");
    // The folder stands between the two documents, so a match inside it must come out at the
    // folder's own place in the list.
    box->folders = {inner};
    auto shared = document("Copy", {"A1"});  // lists a page of the same name
    library->list = {first, box, shared};
    index("A1", "receipt total");
    index("A2", "receipt tax");
    index("I1", "receipt inner");
    // Alpha matches through two pages and is listed once; the page A1 it
    // used does not find "Copy" any more.
    EXPECT_EQ(search(*library, "receipt"), (std::vector<std::string>{"Alpha", "Inner"}));
    // A document is found by its name as well, without regard to case.
    EXPECT_EQ(search(*library, "alpha"), (std::vector<std::string>{"Alpha"}));
}

TEST_F(SearchTest, EmptyTextAndAccentsAndSnapshots) {
    auto library = DXImageFolderArrayAgg::create();
    auto doc = document("Doc", {"P1"});
    library->list = {doc};
    index("P1", "CAFÉ");
    EXPECT_TRUE(search(*library, "").empty());
    EXPECT_TRUE(search(*library, "é").empty());  // LIKE folds ASCII letters only
    // The ASCII letters of the same row still match without regard to case, which shows that the
    // accent alone made the search above fail.
    EXPECT_EQ(search(*library, "caf"), (std::vector<std::string>{"Doc"}));

    // The search reads the documents as they were when it started.
    std::optional<std::vector<DXImageFolderAggPtr>> found;
    library->searchDocuments("caf", [&](std::vector<DXImageFolderAggPtr> docs, std::string) { found = docs; });
    // Both changes are made before the main loop runs again. The document is still found, so the
    // search must use the list and page names it took at the call.
    library->list.clear();
    doc->setImageNameAry({});
    ASSERT_TRUE(modeltest::runUntil([&] { return found.has_value(); }));
    EXPECT_EQ(found->size(), 1u);
}

TEST_F(SearchTest, DeletingADocumentRemovesItsRowsAndAFailedSaveHidesTheText) {
    auto library = DXImageFolderArrayAgg::create();
    auto doc = DXImageFolderAgg::createWithIsDraft(false, "");
    // P1 has a row and P9 has none; deleting must cope with both and log no failure.
    doc->setImageNameAry({"P1", "P9"});
    library->list = {doc};
    index("P1", "secret words");
    pf::ConsoleCapture capture;
    library->deleteWithModel(doc);
    modeltest::settle();
    // A search returns documents, so a leftover row would not show by itself. A new document with
    // page P1 would bring it to light.
    library->list = {document("Again", {"P1"})};
    EXPECT_TRUE(search(*library, "secret").empty());
    EXPECT_FALSE(capture.contains("delete record failed"));

    DXImageFolderSearchMetaObj::shared().asyncWrite([](SQLite::Database& db) {
        // Dropping the table makes the save after it fail.
        db.exec("DROP TABLE search_meta");
        DXImageFolderSearchMetaObj::saveMeta(db, "P5", "private text");
    });
    DXImageFolderSearchMetaObj::shared().waitForPendingAccesses();
    // The log line names the page that failed, while the check below makes sure that the page's
    // text stays out of it.
    EXPECT_TRUE(capture.contains("save meta failed P5 -- "));
    EXPECT_FALSE(capture.contains("private text"));
}

}  // namespace

namespace {

// Holds the page-text indexer's queue until released, to show what the
// store does without waiting for recognition.
class IndexerHold {
public:
    IndexerHold() {
        DXPageTextIndexer::shared().async([this] { gate_.wait(); });
    }
    ~IndexerHold() { release(); }
    void release() {
        // The flag lets a test release early: the destructor calls release() again and must not
        // signal a second time.
        if (!released_) gate_.signal();
        released_ = true;
    }

private:
    pf::Semaphore gate_;
    bool released_ = false;
};

// Adds helpers for pages that go through the real store and real recognition, on top of the search
// helper and sandbox of the base fixture.
class PageTextTest : public SearchTest {
protected:
    DXImageFolderAggPtr newDocument(DXImageFolderArrayAgg& library) {
        auto doc = library.createTempFolder();
        library.saveTempFolderWithModel(doc);
        return doc;
    }
    // Starts the given store with its own completion and runs the main loop until it is called. It
    // returns before files or recognition are done, which lets a test act in between.
    bool store(const std::function<void(DXImageFolderAgg::Completion)>& operation) {
        std::optional<bool> ok;
        operation([&](bool r) { ok = r; });
        EXPECT_TRUE(modeltest::runUntil([&] { return ok.has_value(); }));
        return ok.value_or(false);
    }
    // The two arguments separate the cases: a new filter alone must not cause recognition, while a
    // moved corner must.
    static DXImageFolderImageInfoObjPtr record(int filter, double cornerX) {
        auto info = std::make_shared<DXImageFolderImageInfoObj>();
        info->setFilterType(filter);
        info->setTopLeft({cornerX, 0});
        return info;
    }
};

TEST_F(PageTextTest, StoreCompletesAndPostsUpdateWhileRecognitionWaits) {
    auto library = DXImageFolderArrayAgg::create();
    auto doc = newDocument(*library);
    modeltest::NotificationLog log({DXImageFolderAgg::kUpdateDocumentNotification});
    // Taken before the store, so the recognition of this page queues up behind the held job.
    IndexerHold hold;
    auto picture = modeltest::textImage("INVOICE 4711");
    ASSERT_TRUE(store([&](auto done) { doc->addWithOriginalImage(picture, picture, record(0, 0), done); }));
    pf::RunLoop::main().runUntilIdle();
    EXPECT_EQ(log.names(), std::vector<std::string>{DXImageFolderAgg::kUpdateDocumentNotification});
    // The document queue finishes the files although recognition is held.
    DXImageFolderGlobalQueue::waitUntilAllOperationsAreFinished();
    const std::string page = doc->imageNameAry().at(0);
    EXPECT_TRUE(std::filesystem::exists(doc->pageFilePath(page, ".png")));
    EXPECT_TRUE(search(*library, "4711").empty()) << "no row before recognition ran";

    // Released by hand because the settle below waits for recognition as well.
    hold.release();
    modeltest::settle();
    EXPECT_EQ(search(*library, "4711"), (std::vector<std::string>{doc->name()}));
}

TEST_F(PageTextTest, FilterOrAnnotationChangeKeepsTheRowWithoutRecognition) {
    auto library = DXImageFolderArrayAgg::create();
    auto doc = newDocument(*library);
    auto first = modeltest::textImage("INVOICE 4711");
    ASSERT_TRUE(store([&](auto done) { doc->addWithOriginalImage(first, first, record(0, 0), done); }));
    modeltest::settle();
    ASSERT_EQ(search(*library, "4711").size(), 1u);

    // Same geometry, another filter: the row is kept; the new picture (which
    // would read differently) is not recognised.
    auto refiltered = modeltest::textImage("RECEIPT 99");
    ASSERT_TRUE(store([&](auto done) { doc->updateWithIndex(0, refiltered, record(5, 0), done); }));
    modeltest::settle();
    EXPECT_EQ(search(*library, "4711").size(), 1u);
    EXPECT_TRUE(search(*library, "RECEIPT").empty());

    // New corners change what the page shows: recognised again.
    ASSERT_TRUE(store([&](auto done) { doc->updateWithIndex(0, refiltered, record(5, 0.1), done); }));
    modeltest::settle();
    EXPECT_EQ(search(*library, "RECEIPT").size(), 1u);
    // The new text replaces the page's row, so the old words no longer find it.
    EXPECT_TRUE(search(*library, "4711").empty());

    // A replace brings a new original: recognised even with the same record.
    auto replaced = modeltest::textImage("ORDER 3141");
    // The record equals that of the previous store, so a comparison of records alone would wrongly
    // keep the old row.
    ASSERT_TRUE(store([&](auto done) { doc->replaceWithIndex(0, replaced, replaced, record(5, 0.1), done); }));
    modeltest::settle();
    EXPECT_EQ(search(*library, "3141").size(), 1u);
}

TEST_F(PageTextTest, RowsFollowStoresInOrderAndRemovedPagesGetNone) {
    auto library = DXImageFolderArrayAgg::create();
    auto doc = newDocument(*library);
    auto other = newDocument(*library);
    {
        // The inner scope ends the hold at its closing brace, before settle, with the recognition
        // of all three stores still queued until then.
        IndexerHold hold;
        auto a = modeltest::textImage("ALPHA 111");
        auto b = modeltest::textImage("BRAVO 222");
        auto c = modeltest::textImage("CHARLIE 333");
        ASSERT_TRUE(store([&](auto done) { doc->addWithOriginalImage(a, a, record(0, 0), done); }));
        // Replaces the same page while the recognition of "ALPHA" is still waiting, so two texts
        // compete for one row and the later store must win.
        ASSERT_TRUE(store([&](auto done) { doc->replaceWithIndex(0, b, b, record(0, 0), done); }));
        ASSERT_TRUE(store([&](auto done) { other->addWithOriginalImage(c, c, record(0, 0), done); }));
        DXImageFolderGlobalQueue::waitUntilAllOperationsAreFinished();
        // The other document's page goes while its recognition is queued.
        other->removeImageWithIndex(0);
    }
    modeltest::settle();
    EXPECT_TRUE(search(*library, "ALPHA").empty()) << "an overtaken store leaves no text";
    EXPECT_EQ(search(*library, "BRAVO"), (std::vector<std::string>{doc->name()}));
    auto& meta = DXImageFolderSearchMetaObj::shared();
    std::optional<int> rows;
    // A search could not show a stray row, since no document lists the removed page any more, so
    // the table is counted directly.
    meta.asyncRead([&](SQLite::Database* db, const std::optional<std::string>&) {
        SQLite::Statement q(*db, "SELECT COUNT(*) FROM search_meta WHERE content LIKE '%CHARLIE%'");
        // -1 marks a query that gave no result row, which keeps that apart from a real count of 0.
        rows = q.executeStep() ? q.getColumn(0).getInt() : -1;
    });
    meta.waitForPendingAccesses();
    EXPECT_EQ(rows, 0) << "a removed page gets no row";
}

}  // namespace
