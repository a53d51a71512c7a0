#pragma once
// The OCR result store: one row per page image in the table
// "ocr_text_record" of the database "ocr_parse". The document store deletes
// the rows of the pages and documents it removes.

#include "Cellarbase/Sources/DevKit/Database/DatabaseQueue.h"
#include "Platform/Foundation/Dispatch.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DXOcrTextSectionDao {
public:
    DXOcrTextSectionDao() = delete;

    static constexpr const char* kDatabaseName = "ocr_parse";
    static constexpr const char* kTableName = "ocr_text_record";

    // The database queue, opened with its schema once per run; null for the
    // rest of the run when it cannot be opened.
    static std::shared_ptr<DatabaseQueue> dbQueue();

    // Queues `block` on the store's serial access queue: accesses queued
    // this way run one at a time, in the order queued.
    static void async(std::function<void()> block);
    // Waits until every access queued before this call has run.
    static void waitForPendingAccesses();

    // Deletes, name by name, the rows whose "imageName" equals the name,
    // inside the caller's write. The first failure logs "delete record
    // failed: <description>" and ends the pass.
    static void deleteRecords(SQLite::Database& db, const std::vector<std::string>& imageNames);

    // Queues one write transaction that deletes the rows of the names;
    // opens the database first when it is not yet open.
    static void deleteRecordsAsync(std::vector<std::string> imageNames);
};
