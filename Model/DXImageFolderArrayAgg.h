#pragma once
// The library: the ordered top level of documents and virtual folders, the
// one temporary document of a scan in progress, and "config.plist" in
// HomeFolder that keeps them. Read and changed on the main thread.

#include "Model/DXImageFolderAgg.h"
#include "Model/DXImageFolderProtocol.h"
#include "Model/DXImageFolderVirtual.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DXImageFolderArrayAgg;
using DXImageFolderArrayAggPtr = std::shared_ptr<DXImageFolderArrayAgg>;

class DXImageFolderArrayAgg : public std::enable_shared_from_this<DXImageFolderArrayAgg> {
    struct Token {
        explicit Token() = default;
    };

public:
    static constexpr const char* kUpdateOrderNotifcation = "DXImageFolderArrayAgg_UpdateOrderNotification";
    static constexpr const char* kConfigName = "config.plist";
    static constexpr int kConfigVersion = 3;

    // The library of the run, created and loaded on first use.
    static DXImageFolderArrayAgg& shared();
    // A new library object loaded from the current "config.plist".
    static DXImageFolderArrayAggPtr create();
    explicit DXImageFolderArrayAgg(Token) {}

    // The top level in display order. Assigning writes nothing.
    std::vector<DXImageFolderItemPtr> list;
    // The in-memory "config.plist"; unknown keys are kept.
    pf::Dictionary configDict;

    DXImageFolderAggPtr temp() const { return temp_; }
    // Every assignment files "temp" and saves; a replaced document that is
    // still temporary is deleted.
    void setTemp(DXImageFolderAggPtr document);

    std::string configPath() const;

    // ---- Temporary document and commit -----------------------------------
    DXImageFolderAggPtr createTempFolder();
    DXImageFolderAggPtr createTempFolderWithSource(const std::string& source);
    void saveTempFolderWithModel(const DXImageFolderAggPtr& document);
    void commitDrafts(const std::vector<DXImageFolderAggPtr>& documents);

    void sortsFolders();
    long calculateFileCount() const;
    long calculateFolderCount() const;
    void saveList();

    // ---- Virtual folders and edits ---------------------------------------
    std::string generateName() const;
    DXImageFolderVirtualPtr createVirtualFolder() const;
    void saveVirtualFolderWithFolder(const DXImageFolderVirtualPtr& folder);
    void deleteVirtualFolderWithFolder(const DXImageFolderVirtualPtr& folder);
    void deleteWithModel(const DXImageFolderAggPtr& document);
    void deleteWithIndex(long index);
    // Asks `check` (PIN, document name, result) for each locked document and
    // deletes the confirmed ones; works on a background queue, changes the
    // library on the main queue and saves once at the end.
    using PinCheck = std::function<void(const std::string& pin, const std::string& name, std::function<void(bool)> result)>;
    void deleteItems(std::vector<DXImageFolderItemPtr> items, PinCheck check, std::function<void()> completion = nullptr);
    void moveWithItems(const std::vector<DXImageFolderItemPtr>& items, const DXImageFolderVirtualPtr& folder);
    void moveToRootWithItems(const std::vector<DXImageFolderItemPtr>& items);
    void moveWithIndex(long from, long folderIndex);
    void moveFrom(long from, long to);
    void moveFrom(long from, long to, const DXImageFolderVirtualPtr& folder);
    // None on success, else the error whose description the caller shows.
    std::optional<pf::Error> renameWithName(const std::string& name, const DXImageFolderItemPtr& item);
    // User-perceived characters of a text.
    static std::size_t characterCount(const std::string& text);

    // ---- Search --------------------------------------------------------------
    using SearchCompletion = std::function<void(std::vector<DXImageFolderAggPtr> documents, std::string text)>;
    // Documents whose name contains the text (literally, ignoring case) or
    // that own a page whose recognised text contains it; the completion runs
    // on the main queue.
    void searchDocuments(const std::string& text, SearchCompletion completion);
    // What a search reads of one document, taken when the search starts.
    struct DocumentSnapshot {
        DXImageFolderAggPtr document;
        std::string name;
        std::vector<std::string> pages;
    };
    static void matchDocuments(const std::vector<std::string>& pageNames, const std::vector<DocumentSnapshot>& documents,
                               const std::string& text, const SearchCompletion& completion);
    // True when `name` contains `text`, compared without regard to case.
    static bool nameContains(const std::string& name, const std::string& text);

    // ---- Internal steps -----------------------------------------------------
    void loadConfig();
    void saveConfig();
    void upgradeConfig();
    void postUpdateOrderNotification();
    void removeDocument(const DXImageFolderAggPtr& document, const std::string& keepFolderName);

private:
    void replaceTemp(const DXImageFolderAggPtr& previous, bool save);
    void listCommittedDocument(const DXImageFolderAggPtr& document);
    bool reconcileWithFolders();
    void rebuildDamagedConfig(const std::string& path, const std::string& reason);
    pf::Array foldersArray() const;

    DXImageFolderAggPtr temp_;
    // Names listed in "folders" while the file is being loaded: the replace
    // rule never deletes those.
    std::vector<std::string> protectedWhileLoading_;
};
