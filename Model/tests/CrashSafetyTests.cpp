// Crash safety of the library and the settings: a worker process does
// library work in a loop and journals each operation once it reported
// success; the test kills it with SIGKILL at random moments, and the next
// worker, a fresh process, first checks what the killed one left on disk.
//
// The worker is this test binary run with a filter on the disabled test
// below, so it is never run on its own by the suite.

#include "AppFrame/KVPool/DXKVPool.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Model/DXImageFolderPathVal.h"
#include "Model/tests/ModelTestSupport.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/Plist.h"
#include "Platform/Foundation/Sandbox.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The parent test starts one child per round through spawnWorker, and the two talk only through
// files under one root: a verdict file per round and a shared journal. Each child runs
// checkLibrary on what is on disk, writes its verdict, and then lets Worker change the library
// while journal lines record what must survive. The parent polls with waitFor, first for the
// verdict and then for journal growth, before it kills the child. The journal keeps growing across
// rounds, so each check replays the whole history. The order of a journal line and its operation
// decides what a kill between them means, so it must not be swapped.
constexpr const char* kRootVariable = "FW_CRASH_ROOT";
constexpr const char* kRoundVariable = "FW_CRASH_ROUND";
constexpr const char* kJournalName = "journal.txt";
constexpr std::size_t kMaxDocuments = 5;
constexpr std::size_t kMaxPages = 5;

// One line appended with a single write, so a kill never leaves half of it.
void journal(const fs::path& root, const std::string& line) {
    int fd = ::open((root / kJournalName).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    std::string text = line + "\n";
    [[maybe_unused]] auto n = ::write(fd, text.data(), text.size());
    ::close(fd);
}

std::vector<std::string> journalLines(const fs::path& root) {
    std::vector<std::string> lines;
    std::ifstream in(root / kJournalName);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Flattens the library by one level: documents inside a folder are put in the place of that
// folder. The temporary document is not added here, so callers that want it append library.temp()
// themselves.
std::vector<DXImageFolderAggPtr> listedDocuments(const DXImageFolderArrayAgg& library) {
    std::vector<DXImageFolderAggPtr> docs;
    for (const auto& item : library.list) {
        if (auto folder = std::dynamic_pointer_cast<DXImageFolderVirtual>(item)) {
            for (const auto& d : folder->folders) docs.push_back(d);
        } else if (auto d = std::dynamic_pointer_cast<DXImageFolderAgg>(item)) {
            docs.push_back(d);
        }
    }
    return docs;
}

// A file that opens but has a zero width or height counts as not decoded.
bool decodes(const std::string& path) {
    auto image = pf::Image::fromFile(path);
    return image && image->size().width > 0 && image->size().height > 0;
}

// What a fresh process finds on disk; empty when all is sound.
std::vector<std::string> checkLibrary(const fs::path& root) {
    std::vector<std::string> faults;
    const fs::path home = DXImageFolderPathVal::homeFolderPath();

    // Every stored property list parses before anything loads (and so
    // before a recovery could set one aside).
    const fs::path config = home / DXImageFolderArrayAgg::kConfigName;
    if (fs::exists(config)) {
        auto value = pf::plist::readFile(config);
        if (!value || !value->isDictionary()) faults.push_back("config.plist does not parse");
    }
    // The error code overloads end the loop on a missing or unreadable home folder instead of
    // throwing, which matters in round 0, when nothing has been saved yet.
    std::error_code ec;
    for (fs::directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path args = it->path() / DXImageFolderAgg::modifiedDictName;
        if (fs::exists(args) && !pf::plist::readFile(args))
            faults.push_back("args.plist of " + it->path().filename().string() + " does not parse");
    }

    auto library = DXImageFolderArrayAgg::create();
    auto docs = listedDocuments(*library);
    // The temporary document joins the same checks, so one that also stands in the list is
    // reported as listed twice.
    if (library->temp()) docs.push_back(library->temp());

    std::set<std::string> names;
    std::map<std::string, DXImageFolderAggPtr> pageOwner;
    for (const auto& doc : docs) {
        if (!doc) {
            faults.push_back("an empty entry is listed");
            continue;
        }
        // The set refuses a name it already holds, so the second document with that name raises
        // the fault.
        if (!names.insert(doc->name()).second) faults.push_back("document listed twice: " + doc->name());
        if (!fs::is_directory(doc->folderPath())) faults.push_back("listed document is missing: " + doc->name());
        if (doc->recordWasDamaged()) faults.push_back("record of " + doc->name() + " was damaged");
        const auto docPages = doc->imageNameAry();
        for (std::size_t i = 0; i < docPages.size(); ++i) {
            const auto& page = docPages[i];
            // Page names have to be unique across all documents, not just within one. The map
            // keeps the first owner and is used again below to find the document that now holds a
            // journalled page.
            if (!pageOwner.emplace(page, doc).second) faults.push_back("page listed twice: " + page);
            if (!doc->imageModifiedInfoWithIndex(long(i))) faults.push_back("page without its record: " + page);
            if (!decodes(DXImageFolderAgg::originalBackupPath(page)))
                faults.push_back("original of " + page + " does not decode");
            if (!decodes(doc->pageFilePath(page, ".png"))) faults.push_back("image of " + page + " does not decode");
        }
    }

    // Everything reported done is there, unless a later step took it away.
    std::map<std::string, bool> pages;  // page -> still expected
    std::set<std::string> locked;
    std::map<std::string, std::string> settings;
    // Lines are replayed in the order written, so the last word on a page or a setting wins: "page
    // A" followed by "drop A" leaves A not expected. Lines with another first word, such as "round
    // 3", change nothing.
    for (const auto& line : journalLines(root)) {
        std::istringstream in(line);
        std::string op, a, b;
        in >> op >> a >> b;
        if (op == "page") pages[a] = true;
        else if (op == "drop") pages[a] = false, locked.erase(a);
        else if (op == "locked") locked.insert(a);
        else if (op == "set") settings[a] = b;
    }
    for (const auto& [page, expected] : pages) {
        if (expected && !pageOwner.count(page)) faults.push_back("saved page is lost: " + page);
    }
    // Locks are journalled by page because documents get renamed and moved; the page leads to
    // whichever document holds it now. A page without an owner is passed over here, as the loop
    // above already reports it if it was expected.
    for (const auto& page : locked) {
        auto it = pageOwner.find(page);
        if (it != pageOwner.end() && !it->second->isLocked())
            faults.push_back("document of " + page + " is no longer locked");
    }
    DXKVPool::install();
    for (const auto& [key, value] : settings) {
        // Stored values start with "v", so the fallback text can't be mistaken for one of them.
        if (DXKVPool::shared().stringForKey(key, "<missing>") != value)
            faults.push_back("setting " + key + " lost its value " + value);
    }
    modeltest::settle();
    return faults;
}

// The library work the harness repeats until it is killed.
class Worker {
public:
    Worker(fs::path root, unsigned seed) : root_(std::move(root)), random_(seed) {}

    // Runs until killed, or for `steps` steps when given.
    void run(std::optional<long> steps) {
        library_ = DXImageFolderArrayAgg::create();
        for (long step = 0; !steps || step < *steps; ++step) step_(step);
    }

private:
    // Gives 0 to n - 1, so n must be at least 1: with 0 the upper bound would wrap around to the
    // largest size. Callers test for an empty list first.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

    // Turns an operation with a completion callback into a plain call by running the loop until
    // the callback has set the result. A result that never came counts as failure, so addPage
    // journals nothing for it.
    bool store(const std::function<void(DXImageFolderAgg::Completion)>& op) {
        std::optional<bool> result;
        op([&](bool ok) { result = ok; });
        modeltest::runUntil([&] { return result.has_value(); }, 60);
        modeltest::settle();
        return result.value_or(false);
    }

    DXImageFolderAggPtr anyDocument() {
        auto docs = listedDocuments(*library_);
        if (library_->temp()) docs.push_back(library_->temp());
        if (docs.empty()) return nullptr;
        return docs[pick(docs.size())];
    }

    // The name of the new page is chosen by the document, so it is found by comparing the page
    // names before and after. The journal line is written only after success was reported; a kill
    // before it may leave an extra page on disk, which the check accepts, but never a promise that
    // was not kept.
    void addPage(const DXImageFolderAggPtr& doc) {
        if (doc->pageCount() >= kMaxPages) return;
        auto before = doc->imageNameAry();
        cv::Scalar colour(double(pick(256)), double(pick(256)), double(pick(256)), 255);
        auto original = modeltest::solidImage(48 + int(pick(32)), 64, colour);
        auto modified = modeltest::solidImage(32, 40, colour);
        auto info = std::make_shared<DXImageFolderImageInfoObj>();
        if (!store([&](auto done) { doc->addWithOriginalImage(original, modified, info, done); })) return;
        for (const auto& page : doc->imageNameAry())
            if (std::find(before.begin(), before.end(), page) == before.end()) journal(root_, "page " + page);
    }

    void step_(long step) {
        // The draw happens only while there is no temporary document, and then makes one in about
        // a third of the steps.
        if (!library_->temp() && pick(3) == 0) library_->createTempFolder();
        auto doc = anyDocument();
        if (!doc) {
            library_->createTempFolder();
            return;
        }
        auto pages = doc->imageNameAry();
        // Two of the twelve numbers add a page, so growth is twice as likely as any other choice
        // and makes up for removals. A choice whose condition does not hold does nothing, and the
        // step is simply spent.
        switch (pick(12)) {
        case 0:
        case 1:
            addPage(doc);
            break;
        case 2:
            if (!pages.empty()) {
                auto image = modeltest::solidImage(40, 56, cv::Scalar(double(pick(256)), 10, 90, 255));
                long index = long(pick(pages.size()));
                auto info = doc->imageModifiedInfoWithIndex(index);
                if (!info) break;
                // One of 0, 90, 180 or 270.
                info->setRotate(90 * int(pick(4)));
                // Replacing is not journalled: the check goes on expecting the page under the name
                // it already has, with both its files decodable.
                store([&](auto done) { doc->replaceWithIndex(index, image, image, info, done); });
            }
            break;
        case 3:
            if (pages.size() > 1) {
                std::shuffle(pages.begin(), pages.end(), random_);
                doc->updatePageOrder(pages);
                modeltest::settle();
            }
            break;
        case 4:
            if (!pages.empty()) {
                long index = long(pick(pages.size()));
                // Written before the removal, the reverse of addPage. If it came after, a kill
                // between the two would leave a page gone that the journal still promises, and the
                // next check would call it lost.
                journal(root_, "drop " + pages[std::size_t(index)]);
                doc->removeImageWithIndex(index);
                modeltest::settle();
            }
            break;
        case 5:
            if (!doc->isTemp()) {
                // The step count starts at 0 again in each worker, so the random part keeps names
                // such as "Doc 7-412" from meeting one left by an earlier round.
                library_->renameWithName("Doc " + std::to_string(step) + "-" + std::to_string(pick(1000)), doc);
                modeltest::settle();
            }
            break;
        case 6:
            if (!pages.empty() && !doc->isLocked()) {
                doc->saveDoucumentPassword("4321");
                modeltest::settle();
                // The first page stands for the document. No step takes a PIN away again, so the
                // lock is expected until this page is dropped.
                journal(root_, "locked " + pages.front());
            }
            break;
        case 7:
            if (!doc->isTemp()) {
                DXImageFolderVirtualPtr box;
                // With several folders in the list the last one is taken; a new one is made only
                // when there is none.
                for (const auto& item : library_->list)
                    if (auto f = std::dynamic_pointer_cast<DXImageFolderVirtual>(item)) box = f;
                if (!box) {
                    box = library_->createVirtualFolder();
                    library_->saveVirtualFolderWithFolder(box);
                }
                if (pick(2)) library_->moveWithItems({doc}, box);
                else library_->moveToRootWithItems({doc});
                modeltest::settle();
            }
            break;
        case 8:
            // Keeps at least two documents listed, so the other steps still have something to work
            // on.
            if (listedDocuments(*library_).size() > 2 && !doc->isTemp()) {
                // As for a single page, all drops are written before the document goes, since a
                // kill during the deletion may leave some of its pages and not others.
                for (const auto& page : pages) journal(root_, "drop " + page);
                library_->deleteWithModel(doc);
                modeltest::settle();
            }
            break;
        case 9:
            if (auto temp = library_->temp(); temp && temp->pageCount() > 0 &&
                                              listedDocuments(*library_).size() < kMaxDocuments) {
                // Nothing is journalled, yet the move is tested: pages already promised while the
                // document was temporary must turn up either there or in the list.
                library_->saveTempFolderWithModel(temp);
                modeltest::settle();
            }
            break;
        case 10:
            if (!pages.empty()) {
                long index = long(pick(pages.size()));
                auto info = doc->imageModifiedInfoWithIndex(index);
                if (!info) break;
                info->setFilterType(int(pick(6)));
                doc->createSignatureWithIndex(index, modeltest::solidImage(20, 10), {{5, 5}, {20, 10}}, {}, 0.5, info);
                doc->saveModifiedInfo();
                modeltest::settle();
            }
            break;
        case 11: {
            // The key is new each time, so no later write can blur which value is expected. Key
            // and value hold no spaces, because the check splits journal lines at white space.
            std::string key = "crash.k" + std::to_string(step) + "-" + std::to_string(pick(1u << 30));
            std::string value = "v" + std::to_string(pick(1u << 30));
            DXKVPool::shared().setString(value, key);
            journal(root_, "set " + key + " " + value);
            break;
        }
        }
    }

    fs::path root_;
    std::mt19937 random_;
    DXImageFolderArrayAggPtr library_;
};

// Writes the verdict of the check beside the journal, then works until
// killed (or, in the last round, stops).
TEST(CrashHarness, DISABLED_Worker) {
    const char* rootText = std::getenv(kRootVariable);
    const char* roundText = std::getenv(kRoundVariable);
    if (!rootText || !roundText) GTEST_SKIP() << "run by CrashSafety.SurvivesRepeatedKills";
    const fs::path root = rootText;
    const int round = std::atoi(roundText);
    // The root is set before checkLibrary, so that the check and the work both use the folder the
    // parent passed in.
    setenv("FOLIOWRIGHT_HOME", root.c_str(), 1);
    pf::Sandbox::shared().setRoot(root);
    pf::UserDefaults::resetAll();

    auto faults = checkLibrary(root);
    std::string verdict;
    for (const auto& f : faults) verdict += f + "\n";
    // Sound disks get "ok" rather than an empty file, because the parent takes empty text to mean
    // that the check is not finished.
    pf::file::writeAtomically(root / ("verdict-" + std::to_string(round)), verdict.empty() ? "ok\n" : verdict);
    if (std::getenv("FW_CRASH_CHECK_ONLY")) return;
    journal(root, "round " + std::to_string(round));
    std::optional<long> steps;
    if (const char* text = std::getenv("FW_CRASH_STEPS")) steps = std::atol(text);
    // The round goes into the seed, so each worker draws other numbers: round 3 gives 3 * 7919 +
    // 17 = 23774.
    Worker(root, unsigned(round) * 7919u + 17u).run(steps);
}

struct Child {
    pid_t pid = -1;
};

// The child replaces itself with a fresh run of this binary, so it inherits no library state in
// memory. If that fails it leaves with status 127 instead of going on with the parent's tests, and
// waitFor then sees it end early. A failed fork gives pid -1, which the caller asserts against.
Child spawnWorker(const fs::path& root, int round, bool checkOnly) {
    const std::string exe = fwtest::selfExecutable().string();
    pid_t pid = ::fork();
    if (pid == 0) {
        setenv(kRootVariable, root.c_str(), 1);
        setenv(kRoundVariable, std::to_string(round).c_str(), 1);
        setenv("FW_TEST_GUARD_ROOT", (root / "guard").c_str(), 1);
        if (checkOnly) setenv("FW_CRASH_CHECK_ONLY", "1", 1);
        // The child's output is thrown away; the parent learns the result from the verdict file
        // and the exit status.
        int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        ::execl(exe.c_str(), exe.c_str(), "--gtest_filter=CrashHarness.DISABLED_Worker",
                "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return {pid};
}

// Waits until `done` holds or the child ends; false when it ended first.
bool waitFor(const Child& child, const std::function<bool()>& done, int* status) {
    for (;;) {
        if (done()) return true;
        pid_t r = ::waitpid(child.pid, status, WNOHANG);
        // The condition is tested once more because the child may have met it and ended between
        // the two calls. The last worker does just that: it writes its verdict and exits.
        if (r == child.pid) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string readVerdict(const fs::path& root, int round) {
    return pf::file::readText(root / ("verdict-" + std::to_string(round))).value_or("");
}

}  // namespace

TEST(CrashSafety, SurvivesRepeatedKills) {
    // There is one round more than there are kills: the default 200 gives rounds 0 to 200, where
    // round 0 checks an empty root and the last only checks what the final kill left.
    const int kills = std::getenv("FW_CRASH_KILLS") ? std::atoi(std::getenv("FW_CRASH_KILLS")) : 200;
    const fs::path root = fwtest::makeTempDir("fwcrash");
    std::mt19937 random(20261215);
    std::vector<std::string> failures;
    std::size_t lastLines = 0;

    for (int round = 0; round <= kills; ++round) {
        const bool last = round == kills;
        Child child = spawnWorker(root, round, last);
        ASSERT_GT(child.pid, 0);
        int status = 0;
        bool checked = waitFor(child, [&] { return !readVerdict(root, round).empty(); }, &status);
        ASSERT_TRUE(checked) << "worker of round " << round << " ended before its check, status " << status;
        std::string verdict = readVerdict(root, round);
        // A fault is collected and the rounds go on, so a single run shows all of them. The number
        // is the count of kills before this check.
        if (verdict != "ok\n") failures.push_back("after kill " + std::to_string(round) + ":\n" + verdict);
        if (last) {
            ::waitpid(child.pid, &status, 0);
            break;
        }
        // Killed after a few more journalled operations and a random delay,
        // so the kill lands inside an operation as often as between them.
        const std::size_t more = 1 + random() % 3;
        bool working = waitFor(child, [&] { return journalLines(root).size() >= lastLines + more; }, &status);
        ASSERT_TRUE(working) << "worker of round " << round << " ended, status " << status;
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(child.pid, SIGKILL);
        ::waitpid(child.pid, &status, 0);
        // Counted again after the child is gone, since it may have added lines during the delay.
        lastLines = journalLines(root).size();
    }
    std::string all;
    for (const auto& f : failures) all += f;
    EXPECT_TRUE(failures.empty()) << failures.size() << " checks failed\n" << all;
    // After a failure the folder stays on disk, so the journal, the verdicts and the library can
    // be looked at.
    if (failures.empty()) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
}
