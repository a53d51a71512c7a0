// Library edits: virtual folders, deletions, moves and the checked rename.

#include "Model/DXImageFolderArrayAgg.h"

#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>

namespace {

// Most edits here follow one path: change `list` or a folder's `folders` in memory, then call
// saveList() once. Bad input returns early and saves nothing. Documents are matched by name, both
// at the top level and inside folders, and removeDocument() is the shared step that unlists one
// without touching its files. deleteItems() is split across threads: it gathers its input on the
// calling thread, waits for PIN answers on a background queue and posts its list changes to the
// main queue.
constexpr const char* kUntitledFolder = "Untitled folder";
constexpr const char* kEmptyNameMessage = "Please input correct name.";
constexpr const char* kSpecialCharacterMessage = "Document name cannot contain special characters.";
constexpr const char* kTooLongMessage = "The new name is too long.";
constexpr const char* kExistsMessage = "This name already exists.";
constexpr const char* kRenameFailedMessage = "Rename Failed!";
constexpr std::size_t kMaximumNameLength = 199;

// The message doubles as the localisation key. Domain and code are the same for every rename
// error, so callers can tell errors apart only by the description.
pf::Error renameError(const char* message) {
    pf::Error error;
    error.domain = "";
    error.code = 0;
    error.userInfo[pf::kLocalizedDescriptionKey] = DXLanguageTool::localeWithKey(message);
    return error;
}

// The text without white space and line breaks at either end.
std::string trimmedWhitespace(const std::string& text) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
    int32_t start = 0, end = s.length();
    // Indexes count UTF-16 units, so moveIndex32() steps over whole code points and a surrogate
    // pair is never split.
    while (start < end) {
        UChar32 c = s.char32At(start);
        if (!u_isUWhiteSpace(c)) break;
        start = s.moveIndex32(start, 1);
    }
    // For text that is all white space, `start` has already reached `end`, so this loop is skipped
    // and the result is empty.
    while (end > start) {
        int32_t prev = s.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(s.char32At(prev))) break;
        end = prev;
    }
    std::string out;
    s.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

// Both casts double as type tests: a null item or one of the other kind gives null.
DXImageFolderAggPtr asDocument(const DXImageFolderItemPtr& item) { return std::dynamic_pointer_cast<DXImageFolderAgg>(item); }
DXImageFolderVirtualPtr asFolder(const DXImageFolderItemPtr& item) {
    return std::dynamic_pointer_cast<DXImageFolderVirtual>(item);
}

}  // namespace

std::size_t DXImageFolderArrayAgg::characterCount(const std::string& text) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator the count falls back to code points, which can be higher: "e" plus
    // a combining accent counts as 2 instead of 1.
    if (U_FAILURE(status) || !it) return static_cast<std::size_t>(s.countChar32());
    it->setText(s);
    std::size_t count = 0;
    // first() stands at boundary 0, so each next() closes one character. "e", a combining accent
    // and "x" have boundaries at 2 and 3, giving 2; empty text gives 0.
    it->first();
    while (it->next() != icu::BreakIterator::DONE) ++count;
    return count;
}

// Compares names, not pointers, so another object with the same document name is unlisted too. A
// virtual folder with that name stays. The folder called `keepFolderName` is left untouched, and
// neither files nor the saved configuration change here; callers do that.
void DXImageFolderArrayAgg::removeDocument(const DXImageFolderAggPtr& d, const std::string& keepFolderName) {
    if (!d) return;
    std::string name = d->name();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const DXImageFolderItemPtr& item) {
                                  return item && !item->isFolder() && item->name() == name;
                              }),
               list.end());
    for (const auto& item : list) {
        auto folder = asFolder(item);
        if (!folder || folder->name() == keepFolderName) continue;
        folder->folders.erase(std::remove_if(folder->folders.begin(), folder->folders.end(),
                                             [&](const DXImageFolderAggPtr& doc) { return doc && doc->name() == name; }),
                              folder->folders.end());
    }
}

std::string DXImageFolderArrayAgg::generateName() const {
    // Only folder names count as taken; a document may share the name. With the base name and
    // "base 1" in use the result is "base 2", and a freed number is used again.
    std::set<std::string> names;
    for (const auto& item : list)
        if (item && item->isFolder()) names.insert(item->name());
    std::string base = DXLanguageTool::localeWithKey(kUntitledFolder);
    if (!names.count(base)) return base;
    for (long n = 1;; ++n) {
        std::string candidate = base + " " + std::to_string(n);
        if (!names.count(candidate)) return candidate;
    }
}

// The folder is not in `list` until saveVirtualFolderWithFolder() puts it there, so two calls
// without a save in between return the same name.
DXImageFolderVirtualPtr DXImageFolderArrayAgg::createVirtualFolder() const {
    auto folder = std::make_shared<DXImageFolderVirtual>();
    folder->setName(generateName());
    return folder;
}

void DXImageFolderArrayAgg::saveVirtualFolderWithFolder(const DXImageFolderVirtualPtr& folder) {
    if (!folder) return;
    list.insert(list.begin(), folder);
    saveList();
}

void DXImageFolderArrayAgg::deleteVirtualFolderWithFolder(const DXImageFolderVirtualPtr& folder) {
    if (!folder) return;
    // Erased by pointer, so a different folder object with an equal name stays listed.
    list.erase(std::remove(list.begin(), list.end(), std::static_pointer_cast<DXImageFolderProtocol>(folder)), list.end());
    for (const auto& doc : folder->folders)
        if (doc) doc->deleteMe();
    saveList();
}

void DXImageFolderArrayAgg::deleteWithModel(const DXImageFolderAggPtr& document) {
    if (!document) return;
    removeDocument(document, "");
    document->deleteMe();
    saveList();
}

void DXImageFolderArrayAgg::deleteWithIndex(long index) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return;
    // The copied pointer keeps the item alive while the called method erases its entry from
    // `list`. For a null entry both casts fail and nothing happens.
    auto item = list[static_cast<std::size_t>(index)];
    if (auto doc = asDocument(item)) deleteWithModel(doc);
    else if (auto folder = asFolder(item)) deleteVirtualFolderWithFolder(folder);
}

void DXImageFolderArrayAgg::deleteItems(std::vector<DXImageFolderItemPtr> items, PinCheck check,
                                        std::function<void()> completion) {
    // What the worker reads is taken here, on the calling thread: the
    // folders' documents and each document's PIN.
    struct DocumentWork {
        DXImageFolderAggPtr document;
        std::optional<std::string> pin;  // set for a locked document
    };
    struct ItemWork {
        DXImageFolderAggPtr document;
        DXImageFolderVirtualPtr folder;
        std::vector<DocumentWork> documents;
    };
    auto describe = [](const DXImageFolderAggPtr& doc) {
        DocumentWork work{doc, std::nullopt};
        // A locked document whose password is empty still gets a PIN value, an empty one, which
        // keeps it distinct from an unlocked document with no value.
        if (doc->isLocked()) work.pin = doc->password();
        return work;
    };
    std::vector<ItemWork> work;
    for (const auto& item : items) {
        if (auto doc = asDocument(item)) {
            work.push_back({doc, nullptr, {describe(doc)}});
        } else if (auto folder = asFolder(item)) {
            ItemWork w{nullptr, folder, {}};
            for (const auto& d : folder->folders)
                if (d) w.documents.push_back(describe(d));
            work.push_back(std::move(w));
        }
    }
    // The job holds the library weakly, so a pending deletion does not prolong its life; every
    // block locks the pointer again before use.
    std::weak_ptr<DXImageFolderArrayAgg> weak = weak_from_this();
    pf::DispatchQueue::global()->async([weak, work = std::move(work), check, completion] {
        if (!weak.lock()) return;
        // One semaphore serves all prompts because the worker waits for each answer before asking
        // the next. `check` must therefore call its result exactly once: no call blocks the worker
        // for good, and a second call would release a later wait too early.
        auto semaphore = std::make_shared<pf::Semaphore>(0);
        auto removeAndDelete = [weak](const DXImageFolderAggPtr& doc) {
            pf::DispatchQueue::main()->async([weak, doc] {
                auto library = weak.lock();
                if (!library) return;
                library->removeDocument(doc, "");
                doc->deleteFiles();
            });
        };
        // True when the document was kept.
        auto deleteOne = [&](const DocumentWork& w) -> bool {
            if (!w.pin) {
                removeAndDelete(w.document);
                return false;
            }
            // With an empty PIN or no `check` there is nothing to confirm against, so the locked
            // document is kept.
            if (w.pin->empty() || !check) return true;
            auto confirmed = std::make_shared<std::atomic<bool>>(false);
            check(*w.pin, w.document->name(), [confirmed, semaphore, removeAndDelete, doc = w.document](bool ok) {
                // The removal is posted and the answer stored before signal(). The worker then
                // reads a finished answer, and whatever it posts later, such as the folder erase
                // and the save, comes after this removal.
                if (ok) removeAndDelete(doc);
                confirmed->store(ok);
                semaphore->signal();
            });
            semaphore->wait();
            return !confirmed->load();
        };
        for (const auto& item : work) {
            if (item.document) {
                deleteOne(item.documents.front());
                continue;
            }
            bool kept = false;
            // deleteOne() stands left of `||` so that it runs for every document; the other way
            // round, the first kept document would stop the rest from being handled.
            for (const auto& d : item.documents) kept = deleteOne(d) || kept;
            // The folder goes only when none of its documents was kept. An empty folder leaves
            // `kept` false and is removed as well.
            if (!kept) {
                auto folder = item.folder;
                pf::DispatchQueue::main()->async([weak, folder] {
                    auto library = weak.lock();
                    if (!library) return;
                    auto& l = library->list;
                    l.erase(std::remove(l.begin(), l.end(), std::static_pointer_cast<DXImageFolderProtocol>(folder)),
                            l.end());
                });
            }
        }
        // Runs on the worker's thread, when the removals posted to the main queue may still be
        // pending and the save has not been posted.
        if (completion) completion();
        pf::DispatchQueue::main()->async([weak] {
            if (auto library = weak.lock()) library->saveList();
        });
    });
}

void DXImageFolderArrayAgg::moveWithItems(const std::vector<DXImageFolderItemPtr>& items,
                                          const DXImageFolderVirtualPtr& target) {
    if (!target) return;
    // `k` is the next insert position, so moved documents land at the front of the target in the
    // order of `items`: document A, then a folder holding B and C, gives A, B, C.
    std::size_t k = 0;
    for (const auto& item : items) {
        if (auto g = asFolder(item)) {
            // Skips the target itself, whose documents would otherwise be taken out and put back
            // in.
            if (g->name() == target->name()) continue;
            auto docs = std::move(g->folders);
            // A moved-from vector has unspecified contents, so clear() makes it definitely empty.
            // The source folder itself stays in the library.
            g->folders.clear();
            k = std::min(k, target->folders.size());
            target->folders.insert(target->folders.begin() + static_cast<long>(k), docs.begin(), docs.end());
            k += docs.size();
        } else if (auto d = asDocument(item)) {
            // The target is spared here, so a document already in it keeps its place and `k` does
            // not advance.
            removeDocument(d, target->name());
            bool present = std::any_of(target->folders.begin(), target->folders.end(),
                                       [&](const DXImageFolderAggPtr& doc) { return doc && doc->name() == d->name(); });
            if (!present) {
                k = std::min(k, target->folders.size());
                target->folders.insert(target->folders.begin() + static_cast<long>(k), d);
                ++k;
            }
        }
    }
    saveList();
}

void DXImageFolderArrayAgg::moveToRootWithItems(const std::vector<DXImageFolderItemPtr>& items) {
    std::size_t k = 0;
    for (const auto& item : items) {
        if (auto g = asFolder(item)) {
            auto docs = std::move(g->folders);
            g->folders.clear();
            k = std::min(k, list.size());
            list.insert(list.begin() + static_cast<long>(k), docs.begin(), docs.end());
            k += docs.size();
        } else if (auto d = asDocument(item)) {
            removeDocument(d, "");
            // removeDocument() can shrink `list` below `k`. If the only entry is named twice in
            // `items`, the second pass finds size 0 with `k` at 1, and the clamp brings it back to
            // 0.
            k = std::min(k, list.size());
            list.insert(list.begin() + static_cast<long>(k), d);
            ++k;
        }
    }
    saveList();
}

void DXImageFolderArrayAgg::moveWithIndex(long from, long folderIndex) {
    long n = static_cast<long>(list.size());
    if (from < 0 || from >= n || folderIndex < 0 || folderIndex >= n) return;
    auto target = asFolder(list[static_cast<std::size_t>(folderIndex)]);
    if (!target) return;
    // A folder dropped onto itself stays as it is.
    if (from == folderIndex) return;
    auto item = list[static_cast<std::size_t>(from)];
    if (auto d = asDocument(item)) {
        // `target` was fetched before this erase, so it stays right even when the erase shifts
        // `folderIndex`.
        list.erase(list.begin() + from);
        target->folders.insert(target->folders.begin(), d);
    } else if (auto e = asFolder(item)) {
        auto docs = std::move(e->folders);
        e->folders.clear();
        list.insert(list.begin(), docs.begin(), docs.end());
    }
    saveList();
}

void DXImageFolderArrayAgg::moveFrom(long from, long to) {
    if (from < 0 || static_cast<std::size_t>(from) >= list.size()) return;
    auto item = list[static_cast<std::size_t>(from)];
    list.erase(list.begin() + from);
    // `to` is a position in the list after the removal. Moving 0 to 1 in A, B, C leaves B, C and
    // then gives B, A, C; a `to` of 9 is clamped to 2, the end.
    long clamped = std::clamp<long>(to, 0, static_cast<long>(list.size()));
    list.insert(list.begin() + clamped, item);
    saveList();
}

void DXImageFolderArrayAgg::moveFrom(long from, long to, const DXImageFolderVirtualPtr& folder) {
    if (!folder || from < 0 || static_cast<std::size_t>(from) >= folder->folders.size()) return;
    auto doc = folder->folders[static_cast<std::size_t>(from)];
    folder->folders.erase(folder->folders.begin() + from);
    // Follows the same rule within one folder: `to` counts positions after the removal.
    long clamped = std::clamp<long>(to, 0, static_cast<long>(folder->folders.size()));
    folder->folders.insert(folder->folders.begin() + clamped, doc);
    saveList();
}

std::optional<pf::Error> DXImageFolderArrayAgg::renameWithName(const std::string& name, const DXImageFolderItemPtr& item) {
    if (!item) return renameError(kRenameFailedMessage);
    // Trimming serves this test only; a name with outer spaces is stored as given.
    if (trimmedWhitespace(name).empty()) return renameError(kEmptyNameMessage);
    if (name.find('.') != std::string::npos || name.find('/') != std::string::npos)
        return renameError(kSpecialCharacterMessage);
    // 199 characters pass, 200 fail.
    if (characterCount(name) > kMaximumNameLength) return renameError(kTooLongMessage);
    bool itemIsFolder = item->isFolder();
    // The item is not left out of the comparison, so a listed item given its present name also
    // gets the "exists" error. A folder and a document may share a name.
    for (const auto& other : list) {
        if (other && other->isFolder() == itemIsFolder && other->name() == name) return renameError(kExistsMessage);
    }
    // Document names must be unique across folders too, since removeDocument() finds documents by
    // name alone.
    if (!itemIsFolder) {
        for (const auto& other : list) {
            auto folder = asFolder(other);
            if (!folder) continue;
            for (const auto& doc : folder->folders)
                if (doc && doc->name() == name) return renameError(kExistsMessage);
        }
    }
    if (auto doc = asDocument(item)) {
        // The document can still refuse the name. The detailed error goes to the console, the
        // caller gets the general message, and the list is not saved.
        if (auto error = doc->renameWithName(name)) {
            pf::consoleLine("error = " + error->localizedDescription());
            return renameError(kRenameFailedMessage);
        }
    } else if (auto folder = asFolder(item)) {
        folder->setName(name);
    }
    saveList();
    return std::nullopt;
}
