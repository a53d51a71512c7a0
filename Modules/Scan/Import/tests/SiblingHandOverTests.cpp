// The hand-over with the sibling edition through the app-group container:
// what an outgoing hand-over leaves in "free", what an incoming one takes
// from "zaza" into the library, the events it sends, its refusals of name
// clashes and of unsafe names, and that a refusal leaves no file behind.

#include "Modules/Scan/Import/tests/ImportTestSupport.h"

#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "Model/DXAppGroupDataCenter.h"
#include "Model/DXImageFolderPathVal.h"
#include "Modules/Preview/PreviewMain/DXPreviewController.h"
#include "AppFrame/Lead/DXAppLeadManager.h"
#include "Modules/Scan/Import/DXImageFolderGroupShareCenter.h"
#include "Platform/Foundation/Plist.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"

#include <gtest/gtest.h>

#include <set>

namespace importtest {
namespace {

using Center = DXImageFolderGroupShareCenter;

// Plays both sides of a hand-over within one sandboxed container: editionFolder(false) is where an
// outgoing document is written, editionFolder(true) is where an incoming one is read. A test fills
// the incoming folder with writeZaza(), or renames a real outgoing folder into its place.
// runImport() then starts the import and turns the run loop until loading ends. Results are judged
// by sets of file names taken before and after, by the recorded analytics events and by what the
// root presents. Analytics, opened links and the first-import flag live in singletons, so they are
// reset before anything is counted.
fs::path editionFolder(bool zaza) { return DXAppGroupDataCenter::editionFolderURL(zaza)->filePath(); }

// Every file below a folder, as paths relative to it.
std::set<std::string> filesBelow(const fs::path& folder) {
    std::set<std::string> out;
    std::error_code ec;
    if (!fs::exists(folder, ec)) return out;
    // Both the start and each step report through ec instead of throwing; on an error the iterator
    // becomes the end iterator, so the loop stops with what it has.
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
        if (!it->is_directory()) out.insert(fs::relative(it->path(), folder).string());
    // Relative paths make two folders in different places comparable, such as a library document
    // and its copy in the container.
    return out;
}

// Document folders in HomeFolder (the index file left out).
std::set<std::string> documentFolders() {
    std::set<std::string> out;
    // Unlike filesBelow(), this throws when the folder is missing, so the home folder has to
    // exist.
    for (const auto& entry : fs::directory_iterator(DXImageFolderPathVal::homeFolderPath()))
        if (entry.is_directory()) out.insert(entry.path().filename().string());
    return out;
}

class HandOverTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        DXAnalyticsService::shared().reset();
        // This flag outlives an import and holds back the first-import event once it has been
        // sent, so each test starts with it cleared.
        DXKVPool::shared().setBool(false, Center::kReportedKey);
    }

    // A committed document of `pages` pages, as the library holds it.
    DXImageFolderAggPtr makeDocument(int pages) {
        // Pages are added to a temporary document and only then committed, as a scan would be.
        // Saving waits until each original is on disk and the background writes have ended,
        // because the hand-over tests copy these files straight away.
        auto& library = DXImageFolderArrayAgg::shared();
        auto doc = library.createTempFolder();
        for (int i = 0; i < pages; ++i) {
            // cv::Mat takes rows first, so pages are 40 wide and 60 high. The blue value 20 * i
            // gives each page its own colour.
            cv::Mat m(60, 40, CV_8UC4, cv::Scalar(20 * i, 100, 200, 255));
            DXImageFolderAgg::addImportedImage(pf::Image::fromMat(m), doc, nullptr);
        }
        // A page counts once its original is on disk too.
        EXPECT_TRUE(pf::RunLoop::main().runUntil([&] {
            if (doc->pageCount() != std::size_t(pages)) return false;
            for (long i = 0; i < pages; ++i)
                if (!fs::exists(fs::path(DXImageFolderPathVal::originalFolderPath()) / (*doc->nameWithIndex(i) + "_original.png")))
                    return false;
            return true;
        }, 20));
        settleBackgroundWork();
        library.saveTempFolderWithModel(doc);
        driver.settle();
        return doc;
    }

    // A hand-over as the sibling writes it: "zaza/home/<name>/" with its
    // record listing the pages, "zaza/original/<page>_original.png".
    void writeZaza(const std::string& name, const std::vector<std::string>& pages, const std::string& leadFrom = "txt") {
        // Each page name yields three files: the page and its thumbnail in the document folder,
        // and the original in the shared folder. The name must also stand in the record, both in
        // the ordered list and as a key of its own.
        const fs::path zaza = editionFolder(true);
        fs::create_directories(zaza / "home" / name);
        fs::create_directories(zaza / "original");
        pf::Array list;
        pf::Dictionary record{{"version", 3}, {"tmpDocument", 0}};
        for (const auto& page : pages) {
            list.push_back(page);
            record[page] = pf::Dictionary{};
            writeImage(zaza / "home" / name / (page + ".jpg"), 40, 60, "jpg");
            writeImage(zaza / "home" / name / (page + "_thumb.png"), 10, 15, "png");
            writeImage(zaza / "original" / (page + "_original.png"), 40, 60, "png");
        }
        record["imageNameAry"] = list;
        // ASSERT only returns from this helper, not from the calling test, which goes on with an
        // incomplete hand-over.
        ASSERT_TRUE(pf::plist::writeFile(zaza / "home" / name / "args.plist", pf::Value(record)));
        // An empty leadFrom writes no file, which the import later reports as "not_set".
        if (!leadFrom.empty())
            ASSERT_TRUE(pf::plist::writeFile(zaza / "args.plist", pf::Value(pf::Dictionary{{"lead_from", leadFrom}})));
    }

    // Runs the import as the launch queues it, to its end and the preview.
    void runImport() {
        // The incoming folders must be in place before the call; the import then runs on the run
        // loop, so its result can be read only after the wait.
        ASSERT_TRUE(Center::shared().hasHandOverFolders());
        Center::shared().importHandedOverDocuments();
        ASSERT_TRUE(pf::RunLoop::main().runUntil([] { return !Center::shared().isLoading(); }, 30));
        driver.settle();
    }

    static long count(const std::string& event) {
        long n = 0;
        for (const auto& name : DXAnalyticsService::shared().eventNames()) n += name == event;
        return n;
    }
    static std::vector<pf::Dictionary> parameters(const std::string& event) {
        std::vector<pf::Dictionary> out;
        for (const auto& e : DXAnalyticsService::shared().events())
            if (e.name == event) out.push_back(e.parameters);
        return out;
    }
    static std::string param(const pf::Dictionary& d, const std::string& key) {
        auto it = d.find(key);
        return it != d.end() && it->second.isString() ? it->second.asString() : "<none>";
    }

    // Reading the message also dismisses the alert, so a second call gives nullopt and the next
    // case starts with a clear root. The message is copied first because the alert may go with its
    // presentation.
    std::optional<std::string> failureMessage() {
        auto* alert = dynamic_cast<pf::AlertController*>(root->presentedViewController().get());
        if (!alert) return std::nullopt;
        auto message = alert->message();
        root->dismissViewController(false);
        driver.settle();
        return message;
    }

    // Looks at the bottom of the navigation stack. The navigation controller owns the preview, so
    // the pointer is good only while it is presented.
    DXPreviewController* presentedPreview() const {
        auto navigation = std::dynamic_pointer_cast<pf::NavigationController>(root->presentedViewController());
        if (!navigation || navigation->viewControllers().empty()) return nullptr;
        return dynamic_cast<DXPreviewController*>(navigation->viewControllers().front().get());
    }
};

TEST_F(HandOverTest, OutgoingHandOverLeavesTheDocumentAndLeadArgumentsInFree) {
    auto doc = makeDocument(3);
    const std::string name = doc->name();
    Center::shared().handOverToSiblingApp(doc, 12);
    const fs::path free = editionFolder(false);
    // The copy is quick; the indicator still stays up for 1.5 seconds.
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return fs::exists(free / "args.plist"); }, 20));
    // 1.2 and then 0.6 more seconds put one check before and one after the indicator's 1.5
    // seconds.
    pf::RunLoop::main().runFor(1.2);
    EXPECT_EQ(loadingText(), "Linking to Foliowright-All in one");
    EXPECT_EQ(count(DXAppLeadManager::kLeadEvent), 0) << "the sibling opens only after the indicator's time";
    pf::RunLoop::main().runFor(0.6);
    EXPECT_EQ(loadingText(), "");

    std::set<std::string> originals;
    for (long i = 0; i < 3; ++i) originals.insert(*doc->nameWithIndex(i) + "_original.png");
    EXPECT_EQ(filesBelow(free / "original"), originals);
    // The copied folder must match the library's file for file, record and thumbnails included.
    EXPECT_EQ(filesBelow(free / "home" / name), filesBelow(doc->folderPath()));
    auto args = pf::plist::readFile(free / "args.plist");
    ASSERT_TRUE(args && args->isDictionary());
    EXPECT_EQ(param(args->asDictionary(), "lead_from"), "txt");
    auto leads = parameters(DXAppLeadManager::kLeadEvent);
    ASSERT_EQ(leads.size(), 1u);
    EXPECT_EQ(param(leads[0], "lead_from"), "txt");
}

TEST_F(HandOverTest, OutgoingSourceFollowsTheFeatureCode) {
    // With the plus edition installed its lead link opens, "from" only when
    // the feature has a source.
    pf::Application::shared().setOpenableSchemes({"foliowright-free"});
    auto doc = makeDocument(1);
    struct Case {
        long code;
        std::string written, opened;
    };
    // The written source and the link differ only for a feature without one: code 99 still writes
    // "not_set" to the file, but its link has no "from" at all.
    const Case cases[] = {{6, "lock", "foliowright-free://lead?from=lock"},
                          {14, "add_watermark", "foliowright-free://lead?from=add_watermark"},
                          {99, "not_set", "foliowright-free://lead"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Clears the links opened by the previous case, so that the wait below cannot end on an
        // old one and the count stays 1.
        pf::Application::shared().reset();
        pf::Application::shared().setOpenableSchemes({"foliowright-free"});
        Center::shared().handOverToSiblingApp(doc, c.code);
        pf::RunLoop::main().runUntil([] { return !pf::Application::shared().openedURLs().empty(); }, 20);
        auto args = pf::plist::readFile(editionFolder(false) / "args.plist");
        ASSERT_TRUE(args && args->isDictionary());
        EXPECT_EQ(param(args->asDictionary(), "lead_from"), c.written);
        ASSERT_EQ(pf::Application::shared().openedURLs().size(), 1u);
        EXPECT_EQ(pf::Application::shared().openedURLs()[0].url, c.opened);
    }
    // Without a document only the sibling opens: nothing is copied, no indicator.
    DXAppGroupDataCenter::removeEditionFolder(false);
    pf::Application::shared().reset();
    pf::Application::shared().setOpenableSchemes({"foliowright-free"});
    // Code 12 has the source "txt" when a document goes along, yet without one the link carries no
    // "from". It opens within the call, so no run loop turn is needed.
    Center::shared().handOverToSiblingApp(nullptr, 12);
    EXPECT_EQ(loadingText(), "");
    // The last case left its own file here, so the check means something only because the folder
    // was removed above.
    EXPECT_FALSE(fs::exists(editionFolder(false) / "args.plist"));
    ASSERT_EQ(pf::Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(pf::Application::shared().openedURLs()[0].url, "foliowright-free://lead");
}

TEST_F(HandOverTest, OutgoingCopyOfAMissingOriginalFailsAndRemovesFree) {
    auto doc = makeDocument(2);
    // Only the second page's original goes; the first can still be copied, so there is something
    // to clean up.
    fs::remove(fs::path(DXImageFolderPathVal::originalFolderPath()) / (*doc->nameWithIndex(1) + "_original.png"));
    Center::shared().handOverToSiblingApp(doc, 12);
    pf::RunLoop::main().runUntil([] { return DXToast2::infoView() && DXToast2::infoView()->superview(); }, 20);
    // Runs past the indicator's 1.5 seconds, so that a sibling opened late would be counted too.
    pf::RunLoop::main().runFor(1.6);
    EXPECT_FALSE(fs::exists(editionFolder(false)));
    EXPECT_EQ(count(DXAppLeadManager::kLeadEvent), 0) << "the sibling is not opened";
}

TEST_F(HandOverTest, HandedOverDocumentJoinsTheLibraryAndFirstImportIsCountedOnce) {
    // What this edition hands over is what the sibling leaves: a round trip
    // through the container gives the document back.
    auto doc = makeDocument(3);
    const std::string name = doc->name();
    const auto pageFiles = filesBelow(doc->folderPath());
    Center::shared().handOverToSiblingApp(doc, 13);
    ASSERT_TRUE(pf::RunLoop::main().runUntil([] { return count(DXAppLeadManager::kLeadEvent) == 1; }, 20));
    // The document would otherwise clash with its own copy on the way back in, by its name and by
    // its originals.
    DXImageFolderArrayAgg::shared().deleteWithModel(doc);
    driver.settle();
    fs::rename(editionFolder(false), editionFolder(true));
    const fs::path spare = sandbox->root() / "zaza-copy";
    // An import consumes the hand-over, so the second round needs a copy made beforehand.
    fs::copy(editionFolder(true), spare, fs::copy_options::recursive);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The events are cleared for each round but the reported flag is not. So both rounds count
        // one success, and only round 0 sends the first-import event.
        DXAnalyticsService::shared().reset();
        runImport();
        auto docs = documents();
        ASSERT_EQ(docs.size(), 1u);
        EXPECT_EQ(docs[0]->name(), name);
        EXPECT_EQ(docs[0]->pageCount(), 3u);
        EXPECT_FALSE(docs[0]->isTemp());
        for (long i = 0; i < 3; ++i)
            EXPECT_TRUE(fs::exists(fs::path(DXImageFolderPathVal::originalFolderPath()) /
                                   (*docs[0]->nameWithIndex(i) + "_original.png")));
        EXPECT_EQ(count(Center::kSuccessEvent), 1);
        EXPECT_EQ(count(Center::kFirstSuccessEvent), round == 0 ? 1 : 0);
        EXPECT_EQ(param(parameters(Center::kSuccessEvent)[0], "lead_from"), "stamp");
        EXPECT_FALSE(Center::shared().hasHandOverFolders()) << "the hand-over is consumed";
        pf::RunLoop::main().runFor(1.1);
        ASSERT_TRUE(presentedPreview());
        EXPECT_EQ(presentedPreview()->viewType(), 4);
        root->dismissViewController(false);
        driver.settle();
        // Make room for the same hand-over again.
        DXImageFolderArrayAgg::shared().deleteWithModel(docs[0]);
        driver.settle();
        fs::copy(spare, editionFolder(true), fs::copy_options::recursive);
    }
}

TEST_F(HandOverTest, NameClashesAreRefusedWithSameNameAndLeaveNoFiles) {
    auto existing = makeDocument(1);
    const std::string takenPage = *existing->nameWithIndex(0);
    struct Case {
        std::string label;
        std::function<void()> prepare;
        std::string type;
    };
    // The third case puts a free page before the taken one, so a copy that checked page by page
    // would already have placed P-new-2's original. Nothing of it may remain.
    const Case cases[] = {
        {"document name taken", [&] { writeZaza(existing->name(), {"P-new-1"}); }, "doc_name"},
        {"original exists", [&] { writeZaza("Handed over", {takenPage}); }, "pic"},
        {"second page's original exists", [&] { writeZaza("Handed over", {"P-new-2", takenPage}); }, "pic"},
    };
    const auto originalsBefore = filesBelow(DXImageFolderPathVal::originalFolderPath());
    const auto foldersBefore = documentFolders();
    const auto existingFiles = filesBelow(existing->folderPath());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DXAnalyticsService::shared().reset();
        c.prepare();
        runImport();
        EXPECT_EQ(failureMessage(), std::optional<std::string>("This name already exists."));
        auto sent = parameters(Center::kSameNameEvent);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(param(sent[0], "type"), c.type);
        EXPECT_EQ(count(Center::kSuccessEvent), 1) << "found documents are counted before the copy";
        EXPECT_EQ(documents().size(), 1u);
        // Gives background work time to end, so that a file written or removed late still shows in
        // the comparison.
        pf::RunLoop::main().runFor(0.5);
        EXPECT_EQ(filesBelow(DXImageFolderPathVal::originalFolderPath()), originalsBefore);
        EXPECT_EQ(documentFolders(), foldersBefore);
        EXPECT_EQ(filesBelow(existing->folderPath()), existingFiles);
        // A refused hand-over is removed as well, which also gives the next case an empty start.
        EXPECT_FALSE(fs::exists(editionFolder(true)));
    }
}

TEST_F(HandOverTest, UnsafeHandOversAreRefusedBeforeAnythingIsCopied) {
    const fs::path outside = sandbox->root() / "outside";
    fs::create_directories(outside);
    writeImage(outside / "secret_original.png", 4, 4, "png");
    struct Case {
        std::string label;
        std::function<void()> prepare;
        bool counted;  // a handed-over document was found
    };
    // The first two cases offer nothing that counts as a document, so no success is sent; the last
    // two are found, counted and then refused. writeZaza() really writes the files the climbing
    // name points to: from home/Climber, three steps up lead out of the incoming folder. So the
    // refusal is not owed to a missing file.
    const Case cases[] = {
        {"only a hidden entry",
         [] { fs::create_directories(editionFolder(true) / "home" / ".Trash");
              fs::create_directories(editionFolder(true) / "original"); },
         false},
        {"document folder is a link",
         [&] { fs::create_directories(editionFolder(true) / "original");
               fs::create_directories(editionFolder(true) / "home");
               fs::create_directory_symlink(outside, editionFolder(true) / "home" / "Linked"); },
         false},
        {"page name climbs out", [&] { writeZaza("Climber", {"../../../outside/x"}); }, true},
        {"original is a link",
         [&] { writeZaza("Linker", {"P-a"});
               fs::create_symlink(outside / "secret_original.png", editionFolder(true) / "original" / "secret_original.png"); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DXAnalyticsService::shared().reset();
        const auto originalsBefore = filesBelow(DXImageFolderPathVal::originalFolderPath());
        const auto foldersBefore = documentFolders();
        c.prepare();
        runImport();
        EXPECT_EQ(failureMessage(), std::optional<std::string>("Import images failed!"));
        EXPECT_EQ(count(Center::kSuccessEvent), c.counted ? 1 : 0);
        EXPECT_EQ(count(Center::kSameNameEvent), 0);
        EXPECT_TRUE(documents().empty());
        pf::RunLoop::main().runFor(0.5);
        EXPECT_EQ(filesBelow(DXImageFolderPathVal::originalFolderPath()), originalsBefore);
        EXPECT_EQ(documentFolders(), foldersBefore);
        EXPECT_FALSE(fs::exists(editionFolder(true)));
        // Removing the incoming folder must delete the links themselves and not follow them to
        // this file.
        EXPECT_TRUE(fs::exists(outside / "secret_original.png"));
    }
}

TEST_F(HandOverTest, HiddenEntriesAreSkippedAndAMissingLeadFileIsNotSet) {
    // A scan left unfinished stays the library's draft through the import.
    auto& library = DXImageFolderArrayAgg::shared();
    auto draft = library.createTempFolder();
    writeZaza("Receipts", {"P-r1", "P-r2"}, "");
    fs::create_directories(editionFolder(true) / "home" / ".DS_Store");
    pf::file::writeAtomically(editionFolder(true) / "original" / ".hidden", "x");
    runImport();
    auto docs = documents();
    // The draft does not appear in this list, so the one entry is the imported document.
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0]->name(), "Receipts");
    EXPECT_EQ(docs[0]->pageCount(), 2u);
    EXPECT_FALSE(fs::exists(fs::path(DXImageFolderPathVal::originalFolderPath()) / ".hidden"));
    EXPECT_EQ(param(parameters(Center::kSuccessEvent).at(0), "lead_from"), "not_set");
    ASSERT_TRUE(library.temp());
    EXPECT_EQ(library.temp()->name(), draft->name());
    EXPECT_TRUE(fs::is_directory(draft->folderPath()));
}

// Works on two plain folders, so a bare sandbox is enough and no library or window is set up.
TEST(HandOverCopyOriginals, AFailedCopyTakesBackOnlyWhatItCopied) {
    fwtest::TempSandbox box;
    const fs::path from = box.root() / "from", to = box.root() / "to";
    fs::create_directories(from);
    fs::create_directories(to);
    for (const char* name : {"A", "B", "C"}) pf::file::writeAtomically(from / name, std::string("new ") + name);
    // B belongs to another document already.
    pf::file::writeAtomically(to / "B", "other document's B");
    // A can be copied, but B is already there and makes the call fail. A must then be taken back,
    // C must not remain, and B must keep its content, since this call did not write it.
    EXPECT_FALSE(Center::copyOriginalsIn(from, {"A", "B", "C"}, to));
    EXPECT_FALSE(fs::exists(to / "A"));
    EXPECT_FALSE(fs::exists(to / "C"));
    EXPECT_EQ(pf::file::readText(to / "B"), std::optional<std::string>("other document's B"));
    // Without the clash the same sources copy, which also shows that the failed call left them in
    // place.
    EXPECT_TRUE(Center::copyOriginalsIn(from, {"A", "C"}, to));
    EXPECT_EQ(pf::file::readText(to / "C"), std::optional<std::string>("new C"));
}

}  // namespace
}  // namespace importtest
