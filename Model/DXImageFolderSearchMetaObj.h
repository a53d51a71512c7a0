#pragma once
// The page-text search index: the table "search_meta" of the database
// "folder_image", one row of recognised text per page name.

#include "Cellarbase/Sources/DevKit/Database/DatabaseQueue.h"
#include "Platform/Foundation/Dispatch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One row of "search_meta".
struct DXImageFolderSearchMeta {
    struct CodingKeys {
        static constexpr const char* id = "id";
        static constexpr const char* name = "name";
        static constexpr const char* content = "content";
    };
    static constexpr const char* databaseTableName = "search_meta";

    std::optional<std::int64_t> id;  // none until inserted
    std::string name;                // the page name
    std::string content;             // the page's recognised text
};

class DXImageFolderSearchMetaObj {
public:
    static constexpr const char* kDatabaseName = "folder_image";

    static DXImageFolderSearchMetaObj& shared();

    // The database queue, opened with its table once per run; null for the
    // rest of the run when it cannot be opened.
    std::shared_ptr<DatabaseQueue> openDatabase();

    // Queues `block` inside one write transaction on the index's serial
    // access queue, then `completion` with the outcome (none: success).
    void asyncWrite(std::function<void(SQLite::Database&)> block,
                    std::function<void(const std::optional<std::string>& error)> completion = nullptr);
    // Queues a read: the block receives the database, or none and the error
    // that prevented the read.
    void asyncRead(std::function<void(SQLite::Database* db, const std::optional<std::string>& error)> block);
    // Waits until every access queued before this call has run.
    void waitForPendingAccesses();

    // Stores or replaces the text of one page.
    static void saveMeta(SQLite::Database& db, const std::string& name, const std::string& content);
    // The names of the pages whose text contains `text`, matched literally
    // (LIKE wildcards escaped), ASCII letters without regard to case.
    static void searchContent(SQLite::Database* db, const std::optional<std::string>& error, const std::string& text,
                              const std::function<void(std::vector<std::string>)>& continuation);
    // Removes the rows of the names; the first failure ends the pass.
    static void deleteMeta(SQLite::Database& db, const std::vector<std::string>& names);

    // The text with "\", "%" and "_" escaped by "\" for a LIKE pattern.
    static std::string escapeLikePattern(const std::string& text);

private:
    DXImageFolderSearchMetaObj();
    std::shared_ptr<DatabaseQueue> currentDatabase();
    std::shared_ptr<pf::DispatchQueue> access_;
    std::mutex mutex_;
    bool opened_ = false;
    std::string openedFor_;
    std::shared_ptr<DatabaseQueue> db_;
};
