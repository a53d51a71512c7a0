// The document record: "args.plist", loading and upgrading, the PIN in the
// keychain, rename, delete and commit, and the document notifications.

#include "Model/DXImageFolderAgg.h"

#include "Cellarbase/Sources/DevKit/KeyChain/DXKeyChainStore.h"
#include "Model/DXImageFolderPathVal.h"
#include "Model/DXImageFolderSearchMetaObj.h"
#include "Model/DXPageTextIndexer.h"
#include "Model/Support/DXModelSupport.h"
#include "Modules/OCR/Engine/DXOcrTextSectionDao.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Plist.h"
#include "Platform/Foundation/RunLoop.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kImageNameAryKey = DXImageFolderAgg::kPageListKey;
constexpr const char* kCreateTimeKey = "createTime";
constexpr const char* kVersionKey = "version";
constexpr const char* kTmpDocumentKey = DXImageFolderAgg::kTmpDocumentKey;
constexpr const char* kIsDraftKey = DXImageFolderAgg::kIsDraftKey;
constexpr const char* kLegacyPasswordKey = "password";
constexpr const char* kSourceKey = "source";
constexpr const char* kIsIdCardKey = "isIdCard";

// The result points into the dictionary itself, so it must not be used after that entry is erased
// or the dictionary is replaced.
const pf::Value* lookup(const pf::Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string lowerAscii(std::string s) {
    // tolower is undefined for negative values, which plain char can give for the bytes of
    // non-ASCII names.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The names of an array of strings; none when the value is not one.
std::optional<std::vector<std::string>> stringArray(const pf::Value* v) {
    if (!v || !v->isArray()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& e : v->asArray()) {
        // One element of another type rejects the whole array, so loadPageList falls back to
        // scanning the folder instead of silently dropping a page.
        if (!e.isString()) return std::nullopt;
        out.push_back(e.asString());
    }
    return out;
}

pf::Array toValueArray(const std::vector<std::string>& names) {
    pf::Array a;
    for (const auto& n : names) a.emplace_back(n);
    return a;
}

}  // namespace

DXImageFolderAgg::BatchUpdateIdentifier::BatchUpdateIdentifier() : value(dxmodel::makeUUID()) {}

DXImageFolderAgg::DXImageFolderAgg() = default;

// Gives null, where shared_from_this would throw, when no shared pointer owns the document. The
// queued lambdas below therefore test the result before using it.
std::shared_ptr<DXImageFolderAgg> DXImageFolderAgg::self() { return weak_from_this().lock(); }

// ---- Fields -----------------------------------------------------------------

std::string DXImageFolderAgg::name() const {
    std::lock_guard<std::mutex> guard(stateMutex_);
    return name_;
}

void DXImageFolderAgg::setName(const std::string& name) {
    std::lock_guard<std::mutex> guard(stateMutex_);
    name_ = name;
}

// Returns a copy taken under the mutex, so a caller can loop over it while another thread replaces
// the list.
std::vector<std::string> DXImageFolderAgg::imageNameAry() const {
    std::lock_guard<std::mutex> guard(stateMutex_);
    return imageNameAry_;
}

void DXImageFolderAgg::setImageNameAry(std::vector<std::string> names) {
    std::lock_guard<std::mutex> guard(stateMutex_);
    imageNameAry_ = std::move(names);
}

std::size_t DXImageFolderAgg::pageCount() const {
    std::lock_guard<std::mutex> guard(stateMutex_);
    return imageNameAry_.size();
}

// The range check and the read happen under one lock; calling pageCount first and indexing
// afterwards could meet a list that has become shorter in between.
std::optional<std::string> DXImageFolderAgg::nameWithIndex(long index) const {
    std::lock_guard<std::mutex> guard(stateMutex_);
    if (index < 0 || static_cast<std::size_t>(index) >= imageNameAry_.size()) return std::nullopt;
    return imageNameAry_[static_cast<std::size_t>(index)];
}

std::string DXImageFolderAgg::createTime() const {
    auto v = lookup(modifiedInfoDict, kCreateTimeKey);
    return v && v->isString() ? v->asString() : std::string("0");
}
void DXImageFolderAgg::setCreateTime(const std::string& time) { modifiedInfoDict[kCreateTimeKey] = time; }

std::int64_t DXImageFolderAgg::version() const {
    auto v = lookup(modifiedInfoDict, kVersionKey);
    return v && v->isInteger() ? v->asInt() : 0;
}
void DXImageFolderAgg::setVersion(std::int64_t version) { modifiedInfoDict[kVersionKey] = version; }

// The temporary mark is stored as the integer 1 or 0, unlike the draft mark, which is a boolean.
// The two readers test for those types, so a writer of the record must keep them apart.
bool DXImageFolderAgg::isTemp() const {
    auto v = lookup(modifiedInfoDict, kTmpDocumentKey);
    return v && v->isInteger() && v->asInt() == 1;
}
void DXImageFolderAgg::setIsTemp(bool temp) { modifiedInfoDict[kTmpDocumentKey] = temp ? 1 : 0; }

bool DXImageFolderAgg::isDraft() const {
    auto v = lookup(modifiedInfoDict, kIsDraftKey);
    return v && v->isBool() && v->asBool();
}
void DXImageFolderAgg::setIsDraft(bool draft) { modifiedInfoDict[kIsDraftKey] = draft; }

std::string DXImageFolderAgg::source() const {
    auto v = lookup(modifiedInfoDict, kSourceKey);
    return v && v->isString() ? v->asString() : std::string();
}
void DXImageFolderAgg::setSource(const std::string& source) { modifiedInfoDict[kSourceKey] = source; }

// ---- PIN ----------------------------------------------------------------------

std::string DXImageFolderAgg::passwordKey() const {
    auto v = lookup(modifiedInfoDict, kPasswordRefKey);
    if (!v || !v->isString() || v->asString().empty()) return {};
    return std::string(kPinKeyPrefix) + v->asString();
}

// A reference takes precedence: once there is one, the PIN text of an old record is not consulted,
// even if the keychain returns nothing. The old text counts only until loadModifiedInfo has moved
// it.
std::optional<std::string> DXImageFolderAgg::password() const {
    std::string key = passwordKey();
    if (!key.empty()) return DXKeyChainStore::stringForKey(key);
    auto legacy = lookup(modifiedInfoDict, kLegacyPasswordKey);
    if (legacy && legacy->isString()) return legacy->asString();
    return std::nullopt;
}

std::string DXImageFolderAgg::pinOwnerKey() const { return std::string(kPinOwnerKeyPrefix) + name(); }

void DXImageFolderAgg::recordPinOwner() {
    auto reference = lookup(modifiedInfoDict, kPasswordRefKey);
    if (!reference || !reference->isString() || reference->asString().empty() || name().empty()) return;
    // Only a PIN that is there gets an owner entry: no keychain is written
    // for a record whose PIN lives elsewhere.
    if (!DXKeyChainStore::stringForKey(passwordKey())) return;
    // Compared before writing, so that repeated loads of an unchanged document do not rewrite the
    // keychain.
    if (DXKeyChainStore::stringForKey(pinOwnerKey()) != reference->asString())
        DXKeyChainStore::setStringForKey(reference->asString(), pinOwnerKey());
}

// Changes the keychain at once but the record only in memory; the caller has to save the record,
// as saveDoucumentPassword does, or a new reference is lost. None and the empty string both remove
// the PIN.
void DXImageFolderAgg::setPassword(const std::optional<std::string>& pin) {
    if (!pin || pin->empty()) {
        // The key is built from the reference, so it has to be taken before the reference is
        // erased below.
        std::string key = passwordKey();
        if (!key.empty()) DXKeyChainStore::removeItemForKey(key);
        DXKeyChainStore::removeItemForKey(pinOwnerKey());
        modifiedInfoDict.erase(kPasswordRefKey);
        modifiedInfoDict.erase(kLegacyPasswordKey);
        return;
    }
    // An existing reference is reused, so a changed PIN overwrites the same keychain item and
    // leaves no second one behind.
    if (passwordKey().empty()) modifiedInfoDict[kPasswordRefKey] = dxmodel::makeUUID();
    DXKeyChainStore::setStringForKey(*pin, passwordKey());
    recordPinOwner();
}

bool DXImageFolderAgg::isLocked() const {
    auto pin = password();
    // An old record may hold an empty PIN text, which password() returns as a value; it does not
    // lock the document.
    return pin && !pin->empty();
}

void DXImageFolderAgg::saveDoucumentPassword(const std::string& pin) {
    setPassword(pin);
    saveModifiedInfo();
    postDocumentNotification(kUpdateDocumentNotification);
}

// ---- Protocol face ----------------------------------------------------------

pf::ImagePtr DXImageFolderAgg::coverImage() const {
    // The cast is needed because thumbImageWithIndex is not const, while the protocol's cover
    // getter is.
    return const_cast<DXImageFolderAgg*>(this)->thumbImageWithIndex(0);
}

std::string DXImageFolderAgg::subtitle() const { return createTime(); }

std::string DXImageFolderAgg::coverImagePath() const {
    auto page = nameWithIndex(0);
    return page ? thumbImagePath(*page) : std::string();
}

// Judged by the first page alone, unlike hasCardPage, which looks through the pages until one
// matches. A page without a dictionary in the record does not count.
bool DXImageFolderAgg::isFestivalCard() const {
    auto page = nameWithIndex(0);
    if (!page) return false;
    auto v = lookup(modifiedInfoDict, page->c_str());
    if (!v || !v->isDictionary()) return false;
    return DXImageFolderImageInfoObj(v->asDictionary()).style() == DXImageFolderImageInfoStyle::festivalCard;
}

bool DXImageFolderAgg::hasCardPage() const {
    for (const auto& page : imageNameAry()) {
        auto v = lookup(modifiedInfoDict, page.c_str());
        if (v && v->isDictionary() && DXImageFolderImageInfoObj(v->asDictionary()).isCard()) return true;
    }
    return false;
}

// ---- Create, load, upgrade, save --------------------------------------------

std::string DXImageFolderAgg::folderPath() const {
    std::string n = name();
    if (!dxmodel::isSafePathComponent(n)) return {};
    std::string home = DXImageFolderPathVal::homeFolderPath();
    return home.empty() ? std::string() : home + "/" + n;
}

// The document stays marked temporary until commitTempDocument clears the mark and announces it;
// no notification is posted here.
DXImageFolderAggPtr DXImageFolderAgg::createWithIsDraft(bool isDraft, const std::string& source) {
    auto doc = std::make_shared<DXImageFolderAgg>();
    doc->setName(DXImageFolderPathVal::generateDocumentName());
    doc->setIsTemp(true);
    doc->setIsDraft(isDraft);
    doc->setSource(source);
    doc->setCreateTime(dxmodel::formatLocalDate(dxmodel::currentMilliseconds(), "yyyy-MM-dd HH:mm"));
    doc->saveModifiedInfo();
    return doc;
}

DXImageFolderAggPtr DXImageFolderAgg::loadWithName(const std::string& name) {
    auto doc = std::make_shared<DXImageFolderAgg>();
    doc->setName(name);
    // The record has to be read first, since loadPageList takes the page names from it and scans
    // the folder only when they are not there.
    doc->loadModifiedInfo();
    doc->loadPageList();
    return doc;
}

DXImageFolderAggPtr DXImageFolderAgg::loadWithName(const std::string& name, const pf::Dictionary& entry) {
    auto doc = loadWithName(name);
    // A record recovered from damage is no old record: upgrading it would
    // write the guesses over what is left.
    // Nor is a name whose folder is gone: upgrading it would make an empty
    // document folder under that name.
    std::error_code ec;
    // A record without a version reads as 0 and so counts as old.
    if (doc->version() <= 0 && !doc->recordWasDamaged() && fs::is_directory(doc->folderPath(), ec))
        doc->migrateOldInfo(entry);
    return doc;
}

void DXImageFolderAgg::loadModifiedInfo() {
    // A repeated load starts clean: a damage flag left from the previous one would make
    // saveModifiedInfo refuse a record that has since become sound.
    modifiedInfoDict.clear();
    recordWasDamaged_ = false;
    damagedRecordInPlace_ = false;
    std::string folder = folderPath();
    if (!folder.empty()) {
        const std::string path = folder + "/" + modifiedDictName;
        auto value = pf::plist::readFile(path);
        if (value && value->isDictionary()) {
            modifiedInfoDict = value->asDictionary();
        } else if (pf::file::exists(path)) {
            // A missing file is not damage and simply leaves the record empty; this is reached
            // only for a file that exists but does not hold a dictionary.
            recoverDamagedRecord(path, value ? "not a dictionary" : "not a property list");
        }
    }
    // A PIN of an earlier version moves from the record into the keychain,
    // and leaves the record only once the keychain gives it back.
    auto legacy = lookup(modifiedInfoDict, kLegacyPasswordKey);
    // A record that already has a reference is left alone, so the move does not replace a PIN that
    // is in the keychain.
    if (legacy && legacy->isString() && !legacy->asString().empty() && passwordKey().empty()) {
        // Copied because the erase below destroys the value that legacy points to.
        std::string pin = legacy->asString();
        std::string reference = dxmodel::makeUUID();
        std::string key = std::string(kPinKeyPrefix) + reference;
        DXKeyChainStore::setStringForKey(pin, key);
        if (DXKeyChainStore::stringForKey(key) == pin) {
            modifiedInfoDict.erase(kLegacyPasswordKey);
            modifiedInfoDict[kPasswordRefKey] = reference;
            saveModifiedInfo();
            recordPinOwner();
        } else {
            // The PIN is still in the record, so the next load tries the move again under a fresh
            // reference.
            DXKeyChainStore::removeItemForKey(key);
        }
    } else if (!recordWasDamaged_) {
        // PINs set before documents were named in the keychain get their
        // owner entry on the first sound load.
        recordPinOwner();
    }
}

// Rebuilds the least a document needs in memory: a version and, where it can be found, the PIN
// reference. The page key stays absent, which makes the following loadPageList collect the pages
// from the folder. Nothing is written here, and while the damaged file is still in place
// saveModifiedInfo refuses to write.
void DXImageFolderAgg::recoverDamagedRecord(const std::string& path, const std::string& reason) {
    recordWasDamaged_ = true;
    // Kept aside, never rewritten: the page records in it may still be
    // recovered by hand. The pages come back from the folder's images.
    damagedRecordInPlace_ =
        !pf::file::setAside(path, "document record of \"" + name() + "\"", reason + "; its pages are kept from the folder");
    // This record counts as current, so a later save writes a sound file
    // instead of running the old-record upgrade on it.
    setVersion(1);
    // A locked document stays locked: its PIN is found through the entry
    // that names the document.
    auto reference = DXKeyChainStore::stringForKey(pinOwnerKey());
    // The reference is taken only if its PIN is there; otherwise passwordKey() would name a
    // keychain item that does not exist.
    if (reference && !reference->empty() && DXKeyChainStore::stringForKey(std::string(kPinKeyPrefix) + *reference))
        modifiedInfoDict[kPasswordRefKey] = *reference;
}

// A stored list wins and keeps its order, even when it is empty. Only a list that is absent or not
// made of strings leads to the folder scan, whose result is sorted by name; names from newPageName
// are time stamps, so that order is the order of creation.
void DXImageFolderAgg::loadPageList() {
    if (auto stored = stringArray(lookup(modifiedInfoDict, kImageNameAryKey))) {
        std::vector<std::string> pages;
        for (auto& page : *stored) {
            if (dxmodel::isSafePathComponent(page)) pages.push_back(std::move(page));
            else pf::consoleLine("skipped page name that is not a file name in " + name());
        }
        // Skipped names leave only the working list; the record keeps the stored array until
        // mirrorPageList replaces it.
        setImageNameAry(std::move(pages));
        return;
    }
    std::vector<std::string> pages;
    std::string folder = folderPath();
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path("/nonexistent-folder") : fs::path(folder), ec);
    if (folder.empty() || ec) {
        // The record's page key is not touched here, so an unreadable folder is not recorded as a
        // document without pages and a later call scans again.
        setImageNameAry({});
        return;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string file = lowerAscii(it->path().filename().string());
        // Derived files must be sorted out before the test for page images: "p1_thumb.png" also
        // ends in ".png" and would otherwise come back as a page named "p1_thumb".
        if (endsWith(file, ".plist") || endsWith(file, "_thumb.png") || endsWith(file, "_mark.png") ||
            endsWith(file, "sign.png") || endsWith(file, "_compose.png") || file == "signatures")
            continue;
        std::string page;
        // Cuts the four characters of the extension: "p1.png" has six, so the first two remain.
        if (endsWith(file, ".png") || endsWith(file, ".jpg")) page = file.substr(0, file.size() - 4);
        else if (endsWith(file, ".jpeg")) page = file.substr(0, file.size() - 5);
        else continue;
        if (dxmodel::isSafePathComponent(page)) pages.push_back(page);
    }
    std::sort(pages.begin(), pages.end());
    // Puts the found pages into the record in memory, so that the next save stores them.
    modifiedInfoDict[kImageNameAryKey] = toValueArray(pages);
    setImageNameAry(std::move(pages));
}

// Takes the temporary mark and the creation time from the library entry, where they replace the
// record's own values. Must run after loadPageList, because the card mark is spread over the pages
// listed by then.
void DXImageFolderAgg::migrateOldInfo(const pf::Dictionary& entry) {
    if (auto v = lookup(entry, kTmpDocumentKey); v && v->isInteger()) setIsTemp(v->asInt() == 1);
    if (auto v = lookup(entry, kCreateTimeKey); v && v->isString()) setCreateTime(v->asString());
    auto card = lookup(modifiedInfoDict, kIsIdCardKey);
    if (card && card->isBool() && card->asBool()) {
        // Old records marked the whole document as a card; the mark is copied into each page
        // record that exists, since hasCardPage asks the pages.
        for (const auto& page : imageNameAry()) {
            auto it = modifiedInfoDict.find(page);
            if (it != modifiedInfoDict.end() && it->second.isDictionary()) it->second.set("isCard", true);
        }
    }
    // Set before saving, so that a stored upgrade is not repeated; if the save fails, the file
    // keeps its old version and the next load upgrades it again.
    setVersion(1);
    saveModifiedInfo();
}

bool DXImageFolderAgg::saveModifiedInfo() {
    std::string folder = folderPath();
    if (folder.empty()) return false;
    // A damaged record that could not be moved aside is never written over.
    if (damagedRecordInPlace_) return false;
    if (!hasFreeSpace()) {
        pf::consoleLine("record of " + name() + " not saved: the disk is almost full");
        return false;
    }
    return pf::plist::writeFile(folder + "/" + modifiedDictName, pf::Value(modifiedInfoDict));
}

// setImageNameAry changes only the working list, so this has to run before a save that should
// store a changed page order or count.
void DXImageFolderAgg::mirrorPageList() { modifiedInfoDict[kImageNameAryKey] = toValueArray(imageNameAry()); }

// ---- Rename, delete, commit ---------------------------------------------------

std::optional<pf::Error> DXImageFolderAgg::renameWithName(const std::string& newName) {
    std::string from = folderPath();
    std::string home = DXImageFolderPathVal::homeFolderPath();
    // A name that is not one path component would move the folder out of
    // the library or onto another folder.
    if (from.empty() || !dxmodel::isSafePathComponent(newName)) {
        return pf::Error::make("NSCocoaErrorDomain", 4, "The file couldn’t be moved because the name is not valid.");
    }
    std::string to = home + "/" + newName;
    // The move refuses an existing destination, also an empty folder.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        int err = errno;
        if (err == EEXIST || err == ENOTEMPTY) {
            return pf::Error::make("NSCocoaErrorDomain", 516,
                                   "“" + name() + "” couldn’t be moved to “HomeFolder” because an item named “" +
                                       newName + "” already exists.");
        }
        if (err == ENOENT) {
            return pf::Error::make("NSCocoaErrorDomain", 4, "The file “" + name() + "” doesn’t exist.");
        }
        return pf::Error::make("NSCocoaErrorDomain", 512,
                               "“" + name() + "” couldn’t be moved: " + std::string(std::strerror(err)));
    }
    // The owner key contains the name, so it is taken before setName. Renaming "A" to "B" removes
    // "document.pinOwner.A" and writes "document.pinOwner.B"; the PIN itself stays under its
    // reference, which does not depend on the name.
    const std::string oldOwnerKey = pinOwnerKey();
    setName(newName);
    if (!passwordKey().empty()) {
        DXKeyChainStore::removeItemForKey(oldOwnerKey);
        recordPinOwner();
    }
    // The captured pointer keeps the document alive until the queued notification has been posted.
    auto me = self();
    pf::DispatchQueue::main()->async([me] {
        if (me) me->postDocumentNotification(kRenameDocumentNotification);
    });
    return std::nullopt;
}

// Removes the files, the page originals, the search and text records and the PIN, without a
// notification. The list, name and record in memory stay as they were, which the later steps rely
// on to find what belongs to the document.
void DXImageFolderAgg::deleteFiles() {
    auto pages = imageNameAry();
    std::string folder = folderPath();
    if (!folder.empty()) {
        // Out of the library in one step first; the files go after.
        const fs::path trash = fs::path(DXImageFolderPathVal::homeFolderPath()) /
                               (std::string(kDeletingPrefix) + name() + "-" +
                                std::to_string(dxmodel::currentMilliseconds()));
        std::error_code ec;
        // The time in the new name keeps it apart from what an earlier, interrupted delete of the
        // same document name may have left.
        fs::rename(folder, trash, ec);
        // The originals lie outside the document folder, so they have to be removed page by page.
        for (const auto& page : pages) dxmodel::removeQuietly(originalBackupPath(page));
        // The choice still sees the result of the rename: if that failed, the files are under
        // their old name and the folder is emptied in place.
        fs::remove_all(ec ? fs::path(folder) : trash, ec);
    } else {
        for (const auto& page : pages) dxmodel::removeQuietly(originalBackupPath(page));
    }
    if (!pages.empty()) {
        DXPageTextIndexer::shared().forgetPages(pages);
        auto& index = DXImageFolderSearchMetaObj::shared();
        if (index.openDatabase()) {
            // The write may run after this method has returned, so the lambda holds its own copy
            // of the page names.
            index.asyncWrite([pages](SQLite::Database& db) { DXImageFolderSearchMetaObj::deleteMeta(db, pages); });
        }
        DXOcrTextSectionDao::deleteRecordsAsync(pages);
    }
    // Built from the record in memory, so it still works with "args.plist" already gone.
    std::string key = passwordKey();
    if (!key.empty()) {
        DXKeyChainStore::removeItemForKey(key);
        DXKeyChainStore::removeItemForKey(pinOwnerKey());
    }
}

void DXImageFolderAgg::deleteMe() {
    deleteFiles();
    // Posted after the files are gone; observers can still read the name and pages from the
    // document they receive.
    postDocumentNotification(kDeleteDocumentNofication);
}

// The notification goes out for a document that is not temporary as well; only clearing the mark
// and saving are skipped then.
void DXImageFolderAgg::commitTempDocument() {
    if (isTemp()) {
        setIsTemp(false);
        saveModifiedInfo();
    }
    auto me = self();
    pf::DispatchQueue::main()->async([me] {
        if (me) me->postDocumentNotification(kAddDocumentNotification);
    });
}

// ---- Notifications and batches ---------------------------------------------

void DXImageFolderAgg::postDocumentNotification(const std::string& name) {
    // The batch state below has no lock and is used on the main thread only, so a call from
    // elsewhere is queued there and returns before anything is posted.
    if (!pf::RunLoop::isMainThread()) {
        auto me = self();
        pf::DispatchQueue::main()->async([me, name] {
            if (me) me->postDocumentNotification(name);
        });
        return;
    }
    // A batch is open as long as its caller holds the identifier, since only a weak pointer is
    // kept here. During a batch names are collected instead of posted.
    if (!idForBatchUpdating.expired()) {
        if (!notifiesForBatchUpdating.empty() && notifiesForBatchUpdating.back() == name) return;
        // A repeated name moves to the end, so each is posted once, at the place of its last
        // occurrence: Update, Add, Update becomes Add, Update.
        notifiesForBatchUpdating.erase(std::remove(notifiesForBatchUpdating.begin(), notifiesForBatchUpdating.end(), name),
                                       notifiesForBatchUpdating.end());
        notifiesForBatchUpdating.push_back(name);
        return;
    }
    pf::NotificationCenter::defaultCenter().post(name, std::static_pointer_cast<void>(self()));
}

DXImageFolderAgg::BatchUpdateIdentifierPtr DXImageFolderAgg::beginBatchUpdating() {
    if (!pf::RunLoop::isMainThread()) {
        BatchUpdateIdentifierPtr result;
        // Blocks until the main thread has run the block, so the main thread must not be waiting
        // for the caller at that moment.
        pf::DispatchQueue::main()->sync([&] { result = beginBatchUpdating(); });
        return result;
    }
    auto identifier = std::make_shared<BatchUpdateIdentifier>();
    // A second batch takes the place of the first. While the second identifier is alive, ending
    // the first does nothing, and the collected names wait for the second to end.
    idForBatchUpdating = identifier;
    return identifier;
}

void DXImageFolderAgg::endBatchUpdating(const BatchUpdateIdentifierPtr& identifier) {
    if (!pf::RunLoop::isMainThread()) {
        pf::DispatchQueue::main()->sync([&] { endBatchUpdating(identifier); });
        return;
    }
    auto open = idForBatchUpdating.lock();
    // An identifier of another batch, or none at all, cannot close an open one. When no batch is
    // open any more, because its identifier was released, the call passes both tests and still
    // posts what was collected.
    if (open && identifier && open->value != identifier->value) return;
    if (open && !identifier) return;
    idForBatchUpdating.reset();
    // The batch is closed and the names are moved out before posting, so an observer that posts
    // again or begins a new batch does not change the list being walked.
    auto held = std::move(notifiesForBatchUpdating);
    notifiesForBatchUpdating.clear();
    auto me = std::static_pointer_cast<void>(self());
    for (const auto& name : held) pf::NotificationCenter::defaultCenter().post(name, me);
}
