/*
 * Moves one document at a time between this app and its sibling through two folders in the shared
 * app-group container. Going out, page names are read on the main thread, a worker fills the
 * outgoing folder, and the main loop then opens the lead or shows an error. Coming in, a library
 * entry is created and named on the main thread, a worker checks and copies the files, and
 * finishImport removes the incoming folder and commits or deletes that entry. isLoading_ covers
 * the whole incoming run, so every way out of a run has to end in finishImport.
 */
#include "Modules/Scan/Import/DXImageFolderGroupShareCenter.h"

#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Lead/DXAppLeadManager.h"
#include "AppFrame/Statistic/DXStatisticTool.h"
#include "Cellarbase/Sources/DevKit/Log/Log.h"
#include "Cellarbase/Sources/DevKit/NibLocalization/UIViewLocalize.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Model/DXAppGroupDataCenter.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Model/DXImageFolderPathVal.h"
#include "Model/Support/DXModelSupport.h"
#include "Modules/Scan/Import/DXShareExtensionManager.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/Plist.h"
#include "Platform/Foundation/RunLoop.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kHomeFolder = "home";
constexpr const char* kOriginalFolder = "original";
constexpr const char* kOriginalSuffix = DXImageFolderAgg::kOriginalSuffix;
constexpr const char* kTmpDocumentKey = DXImageFolderAgg::kTmpDocumentKey;
constexpr const char* kIsDraftKey = DXImageFolderAgg::kIsDraftKey;
constexpr const char* kPageListKey = DXImageFolderAgg::kPageListKey;

std::string localized(const std::string& key) { return UIViewLocalize::localized(key); }

// A name the container may give us: one plain path component that is not
// hidden (listings of the container skip dot-files, which the system and
// file managers leave there).
bool isHandOverName(const std::string& name) {
    // front() may only be called on a non-empty string, so this relies on the first test to stop
    // an empty name.
    return dxmodel::isSafePathComponent(name) && name.front() != '.';
}

// The visible entries of a folder, sorted so the "first" one is the same on
// every run; none when it cannot be listed.
std::optional<std::vector<std::string>> visibleEntries(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that cannot be listed gives nullopt, an empty one gives an empty list; the import
    // words its log line by that difference.
    if (ec) return std::nullopt;
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        std::string name = it->path().filename().string();
        if (!name.empty() && name.front() != '.') names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// symlink_status looks at the entry itself, so a link to a folder answers false, and so does a
// missing path.
bool isPlainFolder(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

bool isPlainFile(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// A link whose target is gone still counts as present, where fs::exists would follow it and answer
// no. The clash checks need this, since the name is taken all the same.
bool existsNoFollow(const fs::path& path) {
    std::error_code ec;
    auto type = fs::symlink_status(path, ec).type();
    return type != fs::file_type::not_found && type != fs::file_type::none;
}

// Copies a folder tree of plain files and folders; links and special files
// are left out, so nothing outside the tree is read through them.
bool copyTree(const fs::path& from, const fs::path& to, std::string& why) {
    std::error_code ec;
    // create_directory returns false without setting ec when the folder is already there, so a
    // copy never merges into an existing tree. The parent of `to` must exist beforehand.
    if (!fs::create_directory(to, ec) || ec) {
        why = "cannot create " + to.filename().string() + (ec ? ": " + ec.message() : std::string(": it exists"));
        return false;
    }
    fs::directory_iterator it(from, ec);
    if (ec) {
        why = "cannot list " + from.filename().string() + ": " + ec.message();
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            why = "cannot list " + from.filename().string() + ": " + ec.message();
            return false;
        }
        const fs::path entry = it->path();
        const fs::path target = to / entry.filename();
        // The type is read without following links, so a link to a folder lands in the last
        // branch: it is logged and left out, and the copy still counts as a success.
        auto type = fs::symlink_status(entry, ec).type();
        if (type == fs::file_type::directory) {
            if (!copyTree(entry, target, why)) return false;
        } else if (type == fs::file_type::regular) {
            if (!fs::copy_file(entry, target, fs::copy_options::none, ec) || ec) {
                why = "cannot copy " + entry.filename().string() + (ec ? ": " + ec.message() : std::string());
                return false;
            }
        } else {
            pf::consoleLine("blog: skipped " + entry.filename().string() + ": not a plain file");
        }
    }
    return true;
}

// On the main thread the task runs at once and the caller sees its effects on return; from a
// worker it is queued and the caller goes on without waiting.
void onMain(pf::Task task) {
    if (pf::RunLoop::isMainThread()) task();
    else pf::DispatchQueue::main()->async(std::move(task));
}

}  // namespace

// One incoming import: its working document, the handed-over name and the
// sibling's edition folder.
struct DXImageFolderGroupShareCenter::Incoming {
    // The worker and the main-thread blocks share the run through a shared_ptr, so it outlives
    // importHandedOverDocuments, which returns while the copy is still going. The worker only
    // passes the document along; its methods are called on the main thread.
    DXImageFolderAggPtr document;
    std::string name;
    fs::path zaza;
};

DXImageFolderGroupShareCenter& DXImageFolderGroupShareCenter::shared() {
    // Lives until the program exits, which is why the queued blocks below can capture `this`.
    static DXImageFolderGroupShareCenter center;
    return center;
}

std::optional<std::string> DXImageFolderGroupShareCenter::sourceForFeature(long featureCode) {
    switch (featureCode) {
    case 6: return "lock";
    case 12: return "txt";
    case 13: return "stamp";
    case 14: return "add_watermark";
    default: return std::nullopt;
    }
}

// ---- Outgoing -----------------------------------------------------------------

void DXImageFolderGroupShareCenter::handOverToSiblingApp(const DXImageFolderAggPtr& document, long featureCode) {
    if (!document) {
        // Without a document there is nothing to copy, so the lead opens at once, with no
        // indicator and no wait.
        DXAppLeadManager::shared().openLead(std::nullopt);
        return;
    }
    // A code such as 7 gives nullopt here: the argument file then says "not_set", while openLead
    // receives the empty optional.
    auto source = sourceForFeature(featureCode);
    DXToast2::showLoading(localized(kLinkingText));
    // Read from the same clock waitAndOpenLead subtracts from; a start time from another clock
    // would make the elapsed time meaningless.
    const double start = pf::RunLoop::main().now();
    // The record is main-thread state: the worker gets its names.
    auto name = document->name();
    auto pages = pageNames(*document);
    pf::DispatchQueue::global()->async([this, name, pages, source, start] {
        bool result = false;
        try {
            result = copyDocumentOut(name, pages, source.value_or(kNotSet));
        } catch (const std::exception& e) {
            // A throw leaves result false. The half-filled folder is removed and waitAndOpenLead
            // still runs, because that is what takes the loading indicator down.
            Log::error("hand-over to the sibling edition stopped: %@", std::string(e.what()));
            DXAppGroupDataCenter::removeEditionFolder(false);
        }
        waitAndOpenLead(result, source, start);
    });
}

std::vector<std::string> DXImageFolderGroupShareCenter::pageNames(const DXImageFolderAgg& document) {
    std::vector<std::string> pages;
    const std::size_t count = document.pageCount();
    for (std::size_t i = 0; i < count; ++i) {
        auto page = document.nameWithIndex(long(i));
        if (!page) break;
        pages.push_back(*page);
    }
    return pages;
}

bool DXImageFolderGroupShareCenter::copyDocumentOut(const std::string& name, const std::vector<std::string>& pages,
                                                    const std::string& source) {
    auto freeURL = DXAppGroupDataCenter::editionFolderURL(false);
    if (!freeURL) return false;
    const fs::path free = freeURL->filePath();
    // The old folder goes first so that nothing of an earlier hand-over travels along. The new
    // folders must be made before the copies below, since neither copy_file nor copyTree creates
    // missing parents.
    DXAppGroupDataCenter::removeEditionFolder(false);
    DXAppGroupDataCenter::createEditionFolders(false);
    // Each failure from here on goes through this helper, so the sibling does not find part of a
    // document.
    auto fail = [](const std::string& why) {
        pf::consoleLine("blog: error = " + why);
        DXAppGroupDataCenter::removeEditionFolder(false);
        return false;
    };
    const fs::path originals = DXImageFolderPathVal::originalFolderPath();
    for (const auto& page : pages) {
        const std::string file = page + kOriginalSuffix;
        std::error_code ec;
        if (!fs::copy_file(originals / file, free / kOriginalFolder / file, fs::copy_options::overwrite_existing, ec) || ec)
            return fail(file + ": " + (ec ? ec.message() : std::string("not copied")));
    }
    std::string why;
    // Tested before the name is joined to the home path, where something like "../x" would lead
    // out of that folder.
    if (!dxmodel::isSafePathComponent(name)) return fail("the document name is not a file name");
    if (!copyTree(fs::path(DXImageFolderPathVal::homeFolderPath()) / name, free / kHomeFolder / name, why))
        return fail(why);
    if (!writeLeadArguments(free, source)) return fail("cannot write " + std::string(argName));
    return true;
}

bool DXImageFolderGroupShareCenter::writeLeadArguments(const fs::path& editionFolder, const std::string& source) {
    // The file holds a dictionary with one entry, for example {"lead_from": "txt"} for feature
    // code 12. readLeadArguments accepts the same shape on the way in.
    return pf::plist::writeFile(editionFolder / argName, pf::Value(pf::Dictionary{{kLeadFromKey, source}}));
}

void DXImageFolderGroupShareCenter::waitAndOpenLead(bool result, std::optional<std::string> source, double startTime) {
    // The wait runs on the main loop's clock rather than blocking the worker,
    // so the indicator's minimum time follows the app's clock.
    const double elapsed = pf::RunLoop::main().now() - startTime;
    // A copy that took 0.4 s waits another 1.1 s; one that took 2 s gives a negative difference,
    // which max turns into no wait.
    const double rest = std::max(0.0, kMinimumLinkingTime - elapsed);
    pf::RunLoop::main().asyncAfter(rest, [result, source] {
        DXToast2::hideLoading();
        if (!result) {
            DXToast2::message(localized(kErrorsText));
            return;
        }
        DXAppLeadManager::shared().openLead(source);
    });
}

// ---- Incoming -----------------------------------------------------------------

bool DXImageFolderGroupShareCenter::hasHandOverFolders() const {
    auto zaza = DXAppGroupDataCenter::editionFolderURL(true);
    if (!zaza) return false;
    const fs::path folder = zaza->filePath();
    return isPlainFolder(folder / kOriginalFolder) && isPlainFolder(folder / kHomeFolder);
}

pf::Dictionary DXImageFolderGroupShareCenter::readLeadArguments() {
    const pf::Dictionary notSet{{kLeadFromKey, kNotSet}};
    auto zaza = DXAppGroupDataCenter::editionFolderURL(true);
    if (!zaza) return notSet;
    const fs::path path = fs::path(zaza->filePath()) / argName;
    if (!isPlainFile(path)) return notSet;
    auto value = pf::plist::readFile(path);
    if (!value || !value->isDictionary()) return notSet;
    // One value that is not a string discards the whole dictionary, not just its entry, because
    // the result goes unchanged to DXStatisticTool as event properties. An empty dictionary passes
    // and is returned empty.
    for (const auto& [key, item] : value->asDictionary())
        if (!item.isString()) return notSet;
    return value->asDictionary();
}

void DXImageFolderGroupShareCenter::importHandedOverDocuments() {
    // A call during a run is dropped, not queued. The flag is a plain bool without a lock, so it
    // may only be read and written on the main thread.
    if (isLoading_) return;
    isLoading_ = true;
    auto& library = DXImageFolderArrayAgg::shared();
    auto run = std::make_shared<Incoming>();
    // A working document of the import's own: the library's temporary
    // document may be a scan in progress or a leftover draft the home screen
    // is about to offer, and replacing it would delete it.
    run->document = DXImageFolderAgg::createWithIsDraft(false, "");

    auto zazaURL = DXAppGroupDataCenter::editionFolderURL(true);
    if (!zazaURL) {
        Log::warning("hand-over import: the app-group container is not available");
        // A bare return would leave isLoading_ set and the new working document behind;
        // finishImport handles both. The empty message makes it show the general failure text.
        finishImport(false, run->document, "");
        return;
    }
    run->zaza = zazaURL->filePath();
    auto listing = visibleEntries(run->zaza / kHomeFolder);
    if (!listing || listing->empty()) {
        Log::warning("hand-over import: %@", std::string(listing ? "no document was handed over"
                                                                 : "the handed-over folder cannot be listed"));
        finishImport(false, run->document, "");
        return;
    }
    // One document is taken per hand-over: with folders "A" and "B" present, the sorted listing
    // yields "A".
    run->name = listing->front();
    // A name that is not one plain component would reach outside the library.
    if (!isHandOverName(run->name) || !isPlainFolder(run->zaza / kHomeFolder / run->name)) {
        Log::warning("hand-over import refused: \"%@\" is not a document folder with a plain name", run->name);
        finishImport(false, run->document, "");
        return;
    }
    DXToast2::showLoading("");
    pf::Dictionary properties = readLeadArguments();
    // Sent as soon as a document folder has been found, so a run that is refused further down has
    // been counted too.
    DXStatisticTool::trackEvent(kSuccessEvent, properties);
    auto& pool = DXKVPool::shared();
    if (!pool.boolForKey(kReportedKey, false)) {
        DXStatisticTool::trackEvent(kFirstSuccessEvent, properties);
        pool.setBool(true, kReportedKey);
    }
    // The library is changed on the main thread only.
    if (run->name != run->document->name()) {
        // The rename comes before the worker starts, so a name the library refuses ends the run
        // while no file has been copied yet.
        if (auto error = library.renameWithName(run->name, run->document)) {
            Log::warning("hand-over import refused: %@", error->localizedDescription());
            DXStatisticTool::trackEvent(kSameNameEvent, pf::Dictionary{{"type", "doc_name"}});
            finishImport(false, run->document, localized(kNameExistsText));
            return;
        }
    }
    pf::DispatchQueue::global()->async([this, run] {
        try {
            moveInDocument(run);
        } catch (const std::exception& e) {
            // The run has to be finished after a throw as well; with isLoading_ still set, the
            // guard at the top of importHandedOverDocuments would turn away every later import.
            Log::error("hand-over import stopped: %@", std::string(e.what()));
            finishImport(false, run->document, "");
        }
    });
}

void DXImageFolderGroupShareCenter::moveInDocument(const std::shared_ptr<Incoming>& run) {
    const fs::path source = run->zaza / kHomeFolder / run->name;
    const fs::path destination = fs::path(DXImageFolderPathVal::homeFolderPath()) / run->name;
    const fs::path originals = DXImageFolderPathVal::originalFolderPath();
    // This helper and nameClash both end the run, so they are used as return expressions. Going on
    // after one would copy files for a document that is already being given up.
    auto refuse = [&](const std::string& why) {
        Log::warning("hand-over import refused: %@", why);
        finishImport(false, run->document, "");
    };
    // Differs from refuse in the text shown and in the extra event, whose type is "pic" where a
    // refused rename sends "doc_name". It runs on the worker, so the event is passed to the main
    // thread.
    auto nameClash = [&](const std::string& why) {
        Log::warning("hand-over import refused: %@", why);
        onMain([] { DXStatisticTool::trackEvent(kSameNameEvent, pf::Dictionary{{"type", "pic"}}); });
        finishImport(false, run->document, localized(kNameExistsText));
    };

    // Everything is checked before the first file is copied.
    pf::Dictionary record;
    // A missing record does not stop the import: `record` stays empty, there are no page names to
    // check, and the file written later holds just the two draft marks.
    if (auto value = pf::plist::readFile(source / argName); value && value->isDictionary()) record = value->asDictionary();
    std::vector<std::string> pages;
    if (auto listed = record.find(kPageListKey); listed != record.end()) {
        if (!listed->second.isArray()) return refuse("its page list is not a list");
        for (const auto& page : listed->second.asArray()) {
            if (!page.isString() || !isHandOverName(page.asString()))
                return refuse("a page name is not a plain file name");
            pages.push_back(page.asString());
        }
    }
    auto originalNames = visibleEntries(run->zaza / kOriginalFolder);
    if (!originalNames) return nameClash("the handed-over originals cannot be listed");
    for (const auto& name : *originalNames) {
        // A subfolder or link among the originals fails the whole run, unlike in copyTree, which
        // leaves links out and goes on.
        if (!isHandOverName(name) || !isPlainFile(run->zaza / kOriginalFolder / name))
            return refuse("\"" + name + "\" is not a plain original file");
    }
    std::error_code listError;
    // Opened for its error alone: a failure is logged and the run goes on.
    fs::directory_iterator probe(originals, listError);
    if (listError) pf::consoleLine("blog: get file path error: " + listError.message());
    for (const auto& name : *originalNames)
        if (existsNoFollow(originals / name)) return nameClash("the original " + name + " exists already");
    // A listed page whose original is already here belongs to another
    // document: taking it would tie the two documents' files together.
    for (const auto& page : pages)
        if (existsNoFollow(originals / (page + kOriginalSuffix))) return nameClash("the page " + page + " exists already");

    // The record is marked as a temporary draft so the commit lists it; a PIN
    // reference names the sibling's keychain, never ours.
    record[kTmpDocumentKey] = 1;
    record[kIsDraftKey] = true;
    record.erase(DXImageFolderAgg::kPasswordRefKey);
    std::error_code ec;
    // copyTree refuses a target that exists, so a folder of this name has to go first. This
    // depends on the library having accepted the name for this run's own document; done before
    // that, it could delete another document's folder.
    fs::remove_all(destination, ec);
    std::string why;
    if (!copyTree(source, destination, why)) return refuse("the document folder was not copied: " + why);
    // Overwrites the args.plist that came with the tree, so it has to follow copyTree. Without it
    // the document would keep the sibling's record, including any PIN reference.
    if (!pf::plist::writeFile(destination / argName, pf::Value(record)))
        return refuse("the document record was not written");
    // The originals go last because their folder is shared with other documents: an earlier
    // refusal has put nothing there, and a failure at this step is rolled back by copyOriginalsIn.
    if (!copyOriginalsIn(run->zaza / kOriginalFolder, *originalNames, originals))
        return refuse("the originals were not copied");
    // The document object was made before its files arrived, so its info and page list are loaded
    // now, ahead of the commit in finishImport.
    pf::DispatchQueue::main()->async([this, run] {
        run->document->loadModifiedInfo();
        run->document->loadPageList();
        finishImport(true, run->document, "");
    });
}

bool DXImageFolderGroupShareCenter::copyOriginalsIn(const fs::path& from, const std::vector<std::string>& names,
                                                    const fs::path& to) {
    std::vector<fs::path> copied;
    for (const auto& name : names) {
        // Never over an existing file: a clash that appeared since the check
        // fails the import instead of replacing another document's original.
        std::error_code ec;
        if (!fs::copy_file(from / name, to / name, fs::copy_options::none, ec) || ec) {
            pf::consoleLine("blog: error = " + name + ": " + (ec ? ec.message() : std::string("not copied")));
            // If the second of three names fails, the first is removed again and the third is
            // never tried.
            for (const auto& path : copied) dxmodel::removeQuietly(path);
            return false;
        }
        copied.push_back(to / name);
    }
    return true;
}

void DXImageFolderGroupShareCenter::finishImport(bool success, const DXImageFolderAggPtr& document,
                                                 const std::string& message) {
    // Consumed either way, so the same hand-over is never imported twice.
    DXAppGroupDataCenter::removeEditionFolder(true);
    // The flag is cleared only after the incoming folder is gone. The other way round, a new
    // import could start and lose its files to the removal above.
    onMain([this, success, document, message] {
        isLoading_ = false;
        auto& library = DXImageFolderArrayAgg::shared();
        DXToast2::hideLoading();
        if (!success) {
            DXToast2::failure(message.empty() ? localized(DXShareExtensionManager::kFailureText) : message);
            // Gives up the entry created at the start of the run, so that a refused hand-over does
            // not stay in the library.
            library.deleteWithModel(document);
            return;
        }
        library.saveTempFolderWithModel(document);
        DXToast2::success(localized(DXShareExtensionManager::kSuccessText));
        pf::RunLoop::main().asyncAfter(DXShareExtensionManager::kShowDocumentDelay,
                                       [document] { DXShareExtensionManager::showImportedDocument(document); });
    });
}
