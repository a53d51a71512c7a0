// The library object, "config.plist" with its upgrade, and the temporary
// document.

#include "Model/DXImageFolderArrayAgg.h"

#include "Model/DXImageFolderPathVal.h"
#include "Model/Support/DXModelSupport.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Plist.h"
#include "Platform/Foundation/RunLoop.h"

#include <algorithm>
#include <limits>

namespace {

constexpr const char* kVersionKey = "version";
constexpr const char* kTempKey = "temp";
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

void DXImageFolderArrayAgg::saveConfig() {
    std::string path = configPath();
    if (path.empty()) return;
    pf::plist::writeFile(path, pf::Value(configDict));
}

void DXImageFolderArrayAgg::loadConfig() {
    list.clear();
    temp_.reset();
    configDict.clear();
    if (auto value = pf::plist::readFile(configPath()); value && value->isDictionary()) configDict = value->asDictionary();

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
        if (acceptName(name)) setTemp(DXImageFolderAgg::loadWithName(name));
    }

    std::vector<DXImageFolderItemPtr> loaded;
    bool foldersIsDictArray = folders.isArray();
    for (const auto& e : folders.asArray())
        if (!e.isDictionary()) foldersIsDictArray = false;
    if (foldersIsDictArray) {
        for (const auto& entry : folders.asArray()) {
            if (entry.size() == 0) continue;
            if (entry[kFolderPathKey].isString()) {
                std::string name = entry[kFolderPathKey].asString();
                if (!acceptName(name)) continue;
                auto doc = DXImageFolderAgg::loadWithName(name, entry.asDictionary());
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
    protectedWhileLoading_.clear();
    list = std::move(loaded);
    upgradeConfig();
}

void DXImageFolderArrayAgg::upgradeConfig() {
    const pf::Value& version = configDict[kVersionKey];
    if (version.isInteger() && version.asInt() > 2) return;
    sortsFolders();
    configDict[kFoldersKey] = foldersArray();
    configDict[kVersionKey] = kConfigVersion;
    saveConfig();
}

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

void DXImageFolderArrayAgg::postUpdateOrderNotification() {
    if (pf::RunLoop::isMainThread()) {
        pf::NotificationCenter::defaultCenter().post(kUpdateOrderNotifcation);
        return;
    }
    pf::DispatchQueue::main()->async([] { pf::NotificationCenter::defaultCenter().post(kUpdateOrderNotifcation); });
}

void DXImageFolderArrayAgg::setTemp(DXImageFolderAggPtr document) {
    auto previous = temp_;
    temp_ = std::move(document);
    replaceTemp(previous, true);
}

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
    bool wasTemp = d->isTemp();
    d->commitTempDocument();
    if (!wasTemp) return;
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
    // The file is written once, by saveList below.
    if (temp_ && temp_->name() == name) {
        auto previous = temp_;
        temp_.reset();
        replaceTemp(previous, false);
    }
    saveList();
}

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
