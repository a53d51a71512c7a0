// The library object, "config.plist" with its upgrade, and the temporary
// document.

#include "Model/DXImageFolderArrayAgg.h"

#include "Model/DXImageFolderPathVal.h"
#include "Model/Support/DXModelSupport.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Plist.h"
#include "Platform/Foundation/RunLoop.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

constexpr const char* kVersionKey = "version";
constexpr const char* kTempKey = "temp";
// Used at two levels: for the library's list, and inside a virtual folder's entry for the names of
// its documents.
constexpr const char* kFoldersKey = "folders";
constexpr const char* kFolderPathKey = "folderPath";
constexpr const char* kNameKey = "name";
constexpr const char* kSortIndexKey = "sortIndex";

// A document name from the file that may become a folder path.
bool acceptName(const std::string& name) {
    if (dxmodel::isSafePathComponent(name)) return true;
    pf::consoleLine("skipped library entry whose name is not a file name");
    return false;
}

}  // namespace

// Created and loaded on the first call. Code reached from loadConfig must not call shared(), since
// re-entering the initialisation of a local static is undefined.
DXImageFolderArrayAgg& DXImageFolderArrayAgg::shared() {
    static DXImageFolderArrayAggPtr instance = create();
    return *instance;
}

DXImageFolderArrayAggPtr DXImageFolderArrayAgg::create() {
    auto library = std::make_shared<DXImageFolderArrayAgg>(Token{});
    library->loadConfig();
    return library;
}

std::string DXImageFolderArrayAgg::configPath() const {
    std::string home = DXImageFolderPathVal::homeFolderPath();
    return home.empty() ? std::string() : home + "/" + kConfigName;
}

// Writes configDict as it stands and does not look at `list`, so callers refresh the "folders"
// entry from foldersArray() first. When the disk is almost full, the file keeps its previous
// content.
void DXImageFolderArrayAgg::saveConfig() {
    std::string path = configPath();
    if (path.empty()) return;
    if (!pf::file::hasRoomToWrite(path)) {
        pf::consoleLine(std::string(kConfigName) + " not saved: the disk is almost full");
        return;
    }
    pf::plist::writeFile(path, pf::Value(configDict));
}

// Works in a fixed order: names to protect, the temporary document, the listed ones, then
// reconcileWithFolders against the disk and upgradeConfig. A missing file loads as an empty
// library, and reconciling then lists the committed document folders it finds. A file that is
// present but unreadable goes to rebuildDamagedConfig, which relies on the members being cleared
// here.
void DXImageFolderArrayAgg::loadConfig() {
    list.clear();
    temp_.reset();
    configDict.clear();
    const std::string path = configPath();
    if (auto value = pf::plist::readFile(path); value && value->isDictionary()) {
        configDict = value->asDictionary();
    } else if (!path.empty() && pf::file::exists(path)) {
        rebuildDamagedConfig(path, value ? "not a dictionary" : "not a property list");
        return;
    }

    // Every document named in "folders" is protected from the replace rule
    // while loading: an entry still marked temporary must not delete another
    // listed document.
    protectedWhileLoading_.clear();
    const pf::Value& folders = configDict[kFoldersKey];
    for (const auto& entry : folders.asArray()) {
        if (!entry.isDictionary()) continue;
        if (entry[kFolderPathKey].isString()) protectedWhileLoading_.push_back(entry[kFolderPathKey].asString());
        else
            for (const auto& n : entry[kFoldersKey].asArray())
                if (n.isString()) protectedWhileLoading_.push_back(n.asString());
    }

    const pf::Value& tempEntry = configDict[kTempKey];
    if (tempEntry.isDictionary() && tempEntry.size() > 0 && tempEntry[kFolderPathKey].isString()) {
        std::string name = tempEntry[kFolderPathKey].asString();
        // setTemp writes the file at once. configDict still holds the list as read, so that save
        // loses no entries although `list` is empty at this point.
        if (acceptName(name)) setTemp(DXImageFolderAgg::loadWithName(name));
    }

    std::vector<DXImageFolderItemPtr> loaded;
    bool foldersIsDictArray = folders.isArray();
    // One entry that is not a dictionary rejects the whole list; committed documents then come
    // back from their folders in reconcileWithFolders.
    for (const auto& e : folders.asArray())
        if (!e.isDictionary()) foldersIsDictArray = false;
    if (foldersIsDictArray) {
        for (const auto& entry : folders.asArray()) {
            if (entry.size() == 0) continue;
            if (entry[kFolderPathKey].isString()) {
                std::string name = entry[kFolderPathKey].asString();
                if (!acceptName(name)) continue;
                auto doc = DXImageFolderAgg::loadWithName(name, entry.asDictionary());
                // Say "temp" names A, and the list holds B, whose record is still temporary. B
                // takes A's place; A is deleted by replaceTemp if it is temporary and unlisted,
                // and joins `loaded` if it is listed.
                if (doc->isTemp()) {
                    auto previous = temp_;
                    setTemp(doc);
                    // A listed document displaced as the temporary one stays
                    // in the library instead of being lost.
                    if (previous && previous->name() != doc->name() &&
                        std::find(protectedWhileLoading_.begin(), protectedWhileLoading_.end(), previous->name()) !=
                            protectedWhileLoading_.end())
                        loaded.push_back(previous);
                } else {
                    loaded.push_back(doc);
                }
                continue;
            }
            const pf::Value& docs = entry[kFoldersKey];
            bool stringArray = docs.isArray();
            for (const auto& n : docs.asArray())
                if (!n.isString()) stringArray = false;
            // A virtual folder needs a name and a list of nothing but strings. Otherwise its entry
            // is dropped, and its committed documents reappear at the top level through
            // reconcileWithFolders.
            if (entry[kNameKey].isString() && stringArray) {
                auto folder = std::make_shared<DXImageFolderVirtual>();
                folder->setName(entry[kNameKey].asString());
                for (const auto& n : docs.asArray()) {
                    if (acceptName(n.asString())) folder->folders.push_back(DXImageFolderAgg::loadWithName(n.asString()));
                }
                loaded.push_back(folder);
            }
        }
    }
    // From here on replaceTemp deletes a displaced temporary document again, listed or not.
    protectedWhileLoading_.clear();
    list = std::move(loaded);
    if (reconcileWithFolders()) {
        configDict[kFoldersKey] = foldersArray();
        if (temp_) configDict[kTempKey] = pf::Dictionary{{kFolderPathKey, temp_->name()}};
        else configDict.erase(kTempKey);
        saveConfig();
    }
    upgradeConfig();
}

namespace {

// The name a damaged document record is kept under.
std::string keptRecordName() { return std::string(DXImageFolderAgg::modifiedDictName) + pf::file::kDamagedSuffix; }

// The newest change inside a document folder: its own entry or its record.
fs::file_time_type lastChange(const fs::path& folder) {
    // A folder's own time moves when entries are added, removed or renamed, not when a file in it
    // is rewritten in place, so the record's time counts too. An unreadable folder time starts at
    // the minimum and lets a record's time win.
    std::error_code ec;
    auto newest = fs::last_write_time(folder, ec);
    if (ec) newest = fs::file_time_type::min();
    for (const std::string& record : {std::string(DXImageFolderAgg::modifiedDictName), keptRecordName()}) {
        auto t = fs::last_write_time(folder / record, ec);
        if (!ec && t > newest) newest = t;
    }
    return newest;
}

// A folder under HomeFolder holds a document when it has a record (sound or
// kept aside) or a page image.
bool holdsDocument(const fs::path& folder) {
    std::error_code ec;
    if (fs::exists(folder / DXImageFolderAgg::modifiedDictName, ec) || fs::exists(folder / keptRecordName(), ec))
        return true;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        auto ext = it->path().extension().string();
        for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") return true;
    }
    return false;
}

}  // namespace

// Takes the place of the rest of loadConfig, which returns right after it. Neither
// reconcileWithFolders nor upgradeConfig follows, so the version and the entries are set here.
void DXImageFolderArrayAgg::rebuildDamagedConfig(const std::string& path, const std::string& reason) {
    // The damaged index is kept; nothing in it is trusted. Every document
    // folder present is listed again, newest first, grouped into the virtual
    // folder its record names as its source.
    struct Found {
        fs::file_time_type changed;
        DXImageFolderAggPtr document;
    };
    std::vector<Found> found;
    std::error_code ec;
    const fs::path home = DXImageFolderPathVal::homeFolderPath();
    for (fs::directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!it->is_directory(ec) || !dxmodel::isSafePathComponent(name) || !holdsDocument(it->path())) continue;
        found.push_back({lastChange(it->path()), DXImageFolderAgg::loadWithName(name)});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        // Directory order is unspecified; the name settles equal times so that the result is
        // repeatable.
        if (a.changed != b.changed) return a.changed > b.changed;
        return a.document->name() < b.document->name();
    });

    std::vector<DXImageFolderItemPtr> rebuilt;
    std::map<std::string, DXImageFolderVirtualPtr> folders;
    std::size_t documents = 0;
    for (const auto& f : found) {
        const auto& doc = f.document;
        // A scan in progress stays the temporary document, as before; older
        // temporary ones are left on disk untouched rather than deleted.
        if (doc->isTemp()) {
            // The documents are sorted newest first, so the first temporary one met is the newest.
            // It is assigned directly because setTemp would write the index before the damaged
            // file has been set aside.
            if (!temp_) temp_ = doc;
            continue;
        }
        ++documents;
        const std::string source = doc->source();
        if (source.empty()) {
            rebuilt.push_back(doc);
            continue;
        }
        // A folder takes the place of its newest document. With A and C from "Trip" and B without
        // a source, in the order A, B, C, the result is Trip (A, C), then B.
        auto& folder = folders[source];
        if (!folder) {
            folder = std::make_shared<DXImageFolderVirtual>();
            folder->setName(source);
            rebuilt.push_back(folder);
        }
        folder->folders.push_back(doc);
    }
    list = std::move(rebuilt);
    configDict[kVersionKey] = kConfigVersion;
    configDict[kFoldersKey] = foldersArray();
    if (temp_) configDict[kTempKey] = pf::Dictionary{{kFolderPathKey, temp_->name()}};
    // Written only once the damaged file is out of the way; else it stays
    // as it is and the rebuilt list lives in memory.
    if (pf::file::setAside(path, "library index",
                           reason + "; rebuilt from " + std::to_string(documents) + " document folders"))
        saveConfig();
}

// Returns true when `list` or temp_ no longer matches configDict; the caller then rebuilds the
// entries and saves. The cut-short commit is handled first, so that its document is already in
// `list` when repeats are looked for.
bool DXImageFolderArrayAgg::reconcileWithFolders() {
    // The index and the document folders are written one after the other, so
    // a run that ended between the two leaves them disagreeing; the folders
    // hold the truth and the index is mended from them.
    bool changed = false;
    const fs::path home = DXImageFolderPathVal::homeFolderPath();
    std::error_code ec;

    // A commit cut short: the record says committed, the index still files
    // the document as the temporary one.
    if (temp_ && !temp_->isTemp()) {
        pf::consoleLine("library index: listing the document whose commit was cut short");
        listCommittedDocument(temp_);
        changed = true;
    }

    // Entries whose folder is gone (a rename or delete that ended before
    // the index was written) and repeated entries are dropped.
    std::set<std::string> listed;
    // The temporary document's name goes in first, so a list entry for the same document is
    // dropped as a repeat.
    if (temp_) listed.insert(temp_->name());
    auto keep = [&](const DXImageFolderAggPtr& doc) {
        // insert() doubles as the test for repeats, so the first mention of a name wins.
        if (!doc || !fs::is_directory(home / doc->name(), ec) || !listed.insert(doc->name()).second) {
            pf::consoleLine("library index: dropped an entry without its own document folder");
            changed = true;
            return false;
        }
        return true;
    };
    std::vector<DXImageFolderItemPtr> kept;
    for (const auto& item : list) {
        if (auto folder = std::dynamic_pointer_cast<DXImageFolderVirtual>(item)) {
            std::vector<DXImageFolderAggPtr> docs;
            for (const auto& doc : folder->folders)
                if (keep(doc)) docs.push_back(doc);
            folder->folders = std::move(docs);
            kept.push_back(item);
        } else if (auto doc = std::dynamic_pointer_cast<DXImageFolderAgg>(item); doc && keep(doc)) {
            kept.push_back(item);
        } else if (!doc) {
            // The item is null or of neither kind. A document that keep() turned down has set
            // `changed` already.
            changed = true;
        }
    }
    list = std::move(kept);

    // A document folder the index does not name (a rename or commit that
    // ended before the index was written) is listed again, at the top.
    // Older temporary documents stay unlisted, as they were.
    std::vector<std::string> unlisted;
    for (fs::directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(DXImageFolderAgg::kDeletingPrefix, 0) == 0) {
            // A delete cut short: the user asked for it, so it is finished.
            std::error_code removeError;
            fs::remove_all(it->path(), removeError);
            continue;
        }
        if (name.empty() || name[0] == '.' || listed.count(name) || !it->is_directory(ec) ||
            !dxmodel::isSafePathComponent(name) || !holdsDocument(it->path()))
            continue;
        unlisted.push_back(name);
    }
    // Sorting makes the outcome independent of directory order. Each name is then inserted at the
    // top, which reverses them: "A" and "B" end up as B, A.
    std::sort(unlisted.begin(), unlisted.end());
    for (const auto& name : unlisted) {
        auto doc = DXImageFolderAgg::loadWithName(name);
        if (doc->isTemp()) continue;
        pf::consoleLine("library index: listed again a document folder it did not name");
        list.insert(list.begin(), doc);
        changed = true;
    }
    return changed;
}

// A version that is missing, not an integer or at most 2 triggers a sort by the documents' stored
// index. A new, empty library passes here too and gets its file written. kConfigVersion must stay
// above 2, or each load would sort again and undo a later reordering.
void DXImageFolderArrayAgg::upgradeConfig() {
    const pf::Value& version = configDict[kVersionKey];
    if (version.isInteger() && version.asInt() > 2) return;
    sortsFolders();
    configDict[kFoldersKey] = foldersArray();
    configDict[kVersionKey] = kConfigVersion;
    saveConfig();
}

// Virtual folders and documents without an integer index get the largest key and go last, and the
// stable sort keeps their order. For example: folder, doc 5, doc without index, doc 2 becomes doc
// 2, doc 5, folder, doc without index. Documents inside virtual folders are not sorted.
void DXImageFolderArrayAgg::sortsFolders() {
    auto key = [](const DXImageFolderItemPtr& item) -> std::int64_t {
        auto doc = std::dynamic_pointer_cast<DXImageFolderAgg>(item);
        if (!doc) return std::numeric_limits<std::int64_t>::max();
        auto it = doc->modifiedInfoDict.find(kSortIndexKey);
        if (it == doc->modifiedInfoDict.end() || !it->second.isInteger()) return std::numeric_limits<std::int64_t>::max();
        return it->second.asInt();
    };
    std::stable_sort(list.begin(), list.end(),
                     [&](const DXImageFolderItemPtr& a, const DXImageFolderItemPtr& b) { return key(a) < key(b); });
}

// The inverse of the reading in loadConfig: a document becomes {folderPath} and a virtual folder
// {name, folders}, in list order. Documents are stored by name alone.
pf::Array DXImageFolderArrayAgg::foldersArray() const {
    pf::Array folders;
    for (const auto& item : list) {
        if (!item) continue;
        if (auto folder = std::dynamic_pointer_cast<DXImageFolderVirtual>(item)) {
            pf::Array names;
            for (const auto& doc : folder->folders)
                if (doc) names.emplace_back(doc->name());
            folders.emplace_back(pf::Dictionary{{kNameKey, folder->name()}, {kFoldersKey, std::move(names)}});
        } else if (auto doc = std::dynamic_pointer_cast<DXImageFolderAgg>(item)) {
            folders.emplace_back(pf::Dictionary{{kFolderPathKey, doc->name()}});
        }
    }
    return folders;
}

void DXImageFolderArrayAgg::saveList() {
    configDict[kFoldersKey] = foldersArray();
    saveConfig();
    postUpdateOrderNotification();
}

// On the main thread observers run before this returns; from another thread the post is queued and
// may come later.
void DXImageFolderArrayAgg::postUpdateOrderNotification() {
    if (pf::RunLoop::isMainThread()) {
        pf::NotificationCenter::defaultCenter().post(kUpdateOrderNotifcation);
        return;
    }
    pf::DispatchQueue::main()->async([] { pf::NotificationCenter::defaultCenter().post(kUpdateOrderNotifcation); });
}

// Null is accepted and clears the temporary document. The member is changed before replaceTemp
// runs, because that compares the old document with the new one by name.
void DXImageFolderArrayAgg::setTemp(DXImageFolderAggPtr document) {
    auto previous = temp_;
    temp_ = std::move(document);
    replaceTemp(previous, true);
}

// Deletes the displaced document only if it is a different one, still temporary and not protected
// by a running load. The isTemp test is what spares a document that has just been committed.
void DXImageFolderArrayAgg::replaceTemp(const DXImageFolderAggPtr& previous, bool save) {
    if (previous && (!temp_ || previous->name() != temp_->name()) && previous->isTemp()) {
        bool isProtected = std::find(protectedWhileLoading_.begin(), protectedWhileLoading_.end(), previous->name()) !=
                           protectedWhileLoading_.end();
        if (!isProtected) previous->deleteMe();
    }
    if (temp_) configDict[kTempKey] = pf::Dictionary{{kFolderPathKey, temp_->name()}};
    else configDict.erase(kTempKey);
    if (save) saveConfig();
}

DXImageFolderAggPtr DXImageFolderArrayAgg::createTempFolder() { return createTempFolderWithSource(""); }

DXImageFolderAggPtr DXImageFolderArrayAgg::createTempFolderWithSource(const std::string& source) {
    auto doc = DXImageFolderAgg::createWithIsDraft(true, source);
    setTemp(doc);
    saveConfig();
    return doc;
}

void DXImageFolderArrayAgg::saveTempFolderWithModel(const DXImageFolderAggPtr& d) {
    if (!d) return;
    // Read before the commit, which ends the temporary state. The index is written after the
    // commit; if the run ends in between, reconcileWithFolders finds a "temp" entry that is no
    // longer temporary and lists it.
    bool wasTemp = d->isTemp();
    d->commitTempDocument();
    if (!wasTemp) return;
    listCommittedDocument(d);
    saveList();
}

// Puts the document at the top of the first virtual folder named like its source, or at the top of
// the library when there is none. A document already present there by name is not added again.
void DXImageFolderArrayAgg::listCommittedDocument(const DXImageFolderAggPtr& d) {
    // Copied up front: reconcileWithFolders passes temp_ itself, so `d` is null once temp_ is
    // reset below.
    std::string name = d->name();
    DXImageFolderVirtualPtr target;
    for (const auto& item : list) {
        auto folder = std::dynamic_pointer_cast<DXImageFolderVirtual>(item);
        if (folder && folder->name() == d->source()) {
            target = folder;
            break;
        }
    }
    if (target) {
        bool present = std::any_of(target->folders.begin(), target->folders.end(),
                                   [&](const DXImageFolderAggPtr& doc) { return doc && doc->name() == name; });
        if (!present) target->folders.insert(target->folders.begin(), d);
    } else {
        bool present = std::any_of(list.begin(), list.end(), [&](const DXImageFolderItemPtr& item) {
            return item && !item->isFolder() && item->name() == name;
        });
        if (!present) list.insert(list.begin(), d);
    }
    // The caller writes the index once.
    if (temp_ && temp_->name() == name) {
        auto previous = temp_;
        // Cleared first, so that replaceTemp erases the "temp" entry. The committed document is no
        // longer temporary and is therefore not deleted.
        temp_.reset();
        replaceTemp(previous, false);
    }
}

// Saves the cleared draft mark before committing. saveTempFolderWithModel notifies just for
// documents that were temporary; the final post covers drafts that were not.
void DXImageFolderArrayAgg::commitDrafts(const std::vector<DXImageFolderAggPtr>& documents) {
    bool changed = false;
    for (const auto& doc : documents) {
        if (!doc || !doc->isDraft()) continue;
        doc->setIsDraft(false);
        doc->saveModifiedInfo();
        saveTempFolderWithModel(doc);
        changed = true;
    }
    if (changed) postUpdateOrderNotification();
}

// Drafts are left out, and temp_ is not looked at. One level of virtual folders is enough, since
// they hold documents and no further folders.
long DXImageFolderArrayAgg::calculateFileCount() const {
    long count = 0;
    for (const auto& item : list) {
        if (auto doc = std::dynamic_pointer_cast<DXImageFolderAgg>(item)) {
            if (!doc->isDraft()) ++count;
        } else if (auto folder = std::dynamic_pointer_cast<DXImageFolderVirtual>(item)) {
            for (const auto& d : folder->folders)
                if (d && !d->isDraft()) ++count;
        }
    }
    return count;
}

long DXImageFolderArrayAgg::calculateFolderCount() const {
    return std::count_if(list.begin(), list.end(), [](const DXImageFolderItemPtr& item) { return item && item->isFolder(); });
}
