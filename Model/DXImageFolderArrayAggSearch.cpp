// Document search: by name and by the recognised text of pages.

#include "Model/DXImageFolderArrayAgg.h"

#include "Model/DXImageFolderSearchMetaObj.h"
#include "Platform/Foundation/Dispatch.h"

#include <unicode/unistr.h>

#include <set>

// Matches documents in two ways: by name, with both sides case-folded, and by page names that the
// search index returns for the text. searchDocuments() copies names and page lists first, asks the
// index, and hands both to matchDocuments(), which posts the result to the main queue. Empty text
// never matches a name.
bool DXImageFolderArrayAgg::nameContains(const std::string& name, const std::string& text) {
    if (text.empty()) return false;
    icu::UnicodeString haystack = icu::UnicodeString::fromUTF8(name);
    icu::UnicodeString needle = icu::UnicodeString::fromUTF8(text);
    haystack.foldCase();
    needle.foldCase();
    return haystack.indexOf(needle) >= 0;
}

void DXImageFolderArrayAgg::searchDocuments(const std::string& text, SearchCompletion completion) {
    if (text.empty()) {
        // Posted rather than called directly, so the completion arrives asynchronously for empty
        // text as well.
        pf::DispatchQueue::main()->async([completion, text] {
            if (completion) completion({}, text);
        });
        return;
    }
    // The documents as they are now: the search runs on the database queue
    // and must not read lists the main thread keeps changing.
    std::vector<DocumentSnapshot> snapshot;
    auto take = [&](const DXImageFolderAggPtr& doc) {
        if (doc) snapshot.push_back({doc, doc->name(), doc->imageNameAry()});
    };
    for (const auto& item : list) {
        if (auto doc = std::dynamic_pointer_cast<DXImageFolderAgg>(item)) take(doc);
        else if (auto folder = std::dynamic_pointer_cast<DXImageFolderVirtual>(item))
            for (const auto& d : folder->folders) take(d);
    }
    auto& index = DXImageFolderSearchMetaObj::shared();
    if (!index.openDatabase()) {
        // Without the database the search still delivers matches by name.
        matchDocuments({}, snapshot, text, completion);
        return;
    }
    index.asyncRead([snapshot, text, completion](SQLite::Database* db, const std::optional<std::string>& error) {
        DXImageFolderSearchMetaObj::searchContent(db, error, text, [&](std::vector<std::string> pages) {
            matchDocuments(pages, snapshot, text, completion);
        });
    });
}

void DXImageFolderArrayAgg::matchDocuments(const std::vector<std::string>& pageNames,
                                           const std::vector<DocumentSnapshot>& documents, const std::string& text,
                                           const SearchCompletion& completion) {
    std::set<std::string> pages(pageNames.begin(), pageNames.end());
    std::vector<DXImageFolderAggPtr> result;
    for (const auto& doc : documents) {
        // A name match skips the page check, so a document matching both ways is added once.
        if (nameContains(doc.name, text)) {
            result.push_back(doc.document);
            continue;
        }
        for (const auto& page : doc.pages) {
            auto it = pages.find(page);
            if (it != pages.end()) {
                // Each found page is used up by the first document in snapshot order that lists
                // it, and one page is enough for a document.
                pages.erase(it);
                result.push_back(doc.document);
                break;
            }
        }
    }
    pf::DispatchQueue::main()->async([completion, result = std::move(result), text] {
        if (completion) completion(result, text);
    });
}
