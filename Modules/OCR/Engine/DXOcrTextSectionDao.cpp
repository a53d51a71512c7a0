/*
 * Opens the OCR record database, brings its table up to date and deletes rows by image name.
 * Queued deletions run on a serial access queue, and each opens the database if needed and then
 * does its work in one write. Errors while deleting go to the console and not to the caller.
 */
#include "Modules/OCR/Engine/DXOcrTextSectionDao.h"

#include "Cellarbase/Sources/DevKit/Database/DXDatabase.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/ExitDrain.h"
#include "Platform/Foundation/Sandbox.h"

#include <SQLiteCpp/Statement.h>

#include <mutex>

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE \"ocr_text_record\" ("
    "\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
    "\"imageName\" TEXT NOT NULL UNIQUE, "
    "\"imageHash\" TEXT NOT NULL, "
    "\"imageJson\" TEXT NOT NULL, "
    "\"detectLangs\" TEXT NOT NULL DEFAULT '', "
    "\"detectEngine\" TEXT NOT NULL DEFAULT '')";
constexpr const char* kAddLangs = "ALTER TABLE \"ocr_text_record\" ADD COLUMN \"detectLangs\" TEXT NOT NULL DEFAULT ''";
constexpr const char* kAddEngine =
    "ALTER TABLE \"ocr_text_record\" ADD COLUMN \"detectEngine\" TEXT NOT NULL DEFAULT ''";

std::shared_ptr<pf::DispatchQueue> accessQueue() {
    static auto queue = [] {
        // The queue is created on first use, together with its exit drain, so the drain is
        // registered exactly once.
        auto q = pf::DispatchQueue::serial("ocr_parse.database");
        // Record writes still queued at exit finish before the process
        // closes the connection they use.
        pf::addExitDrain([q] { q->sync([] {}); });
        return q;
    }();
    return queue;
}

void setUpSchema(DatabaseQueue& queue) {
    try {
        queue.write([](SQLite::Database& db) {
            // Each step may fail because the table or the columns exist
            // already; the next step still runs.
            for (const char* sql : {kCreateTable, kAddLangs, kAddEngine}) {
                // In a new file the CREATE succeeds and both ALTERs fail on existing columns. In
                // an older file the CREATE fails and the ALTERs add what is missing. Catching here
                // keeps a failed step from leaving the write and ending it early.
                try {
                    db.exec(sql);
                } catch (const std::exception&) {
                }
            }
        });
    } catch (const std::exception&) {
    }
}

}  // namespace

std::shared_ptr<DatabaseQueue> DXOcrTextSectionDao::dbQueue() {
    static std::mutex mutex;
    static bool opened = false;
    static std::string openedFor;
    static std::shared_ptr<DatabaseQueue> queue;
    std::lock_guard<std::mutex> guard(mutex);
    // Opened once per documents folder: once per run in the app, once per
    // sandbox in tests.
    std::string documents = pf::Sandbox::shared().documents().string();
    if (opened && openedFor == documents) return queue;
    // Set before the open is tried, so a failed open is remembered as null and not tried again for
    // the same folder.
    opened = true;
    openedFor = documents;
    queue = DXDatabase::open(kDatabaseName);
    if (queue) setUpSchema(*queue);
    return queue;
}

void DXOcrTextSectionDao::async(std::function<void()> block) { accessQueue()->async(std::move(block)); }

void DXOcrTextSectionDao::waitForPendingAccesses() {
    // The queue is serial, so this empty block runs only after the blocks queued before it.
    accessQueue()->sync([] {});
}

void DXOcrTextSectionDao::deleteRecords(SQLite::Database& db, const std::vector<std::string>& imageNames) {
    for (const auto& name : imageNames) {
        // The error is caught inside the caller's write, so rows deleted before the failure stay
        // deleted and the write goes on normally.
        try {
            SQLite::Statement statement(db, "DELETE FROM \"ocr_text_record\" WHERE \"imageName\" = ?");
            statement.bind(1, name);
            statement.exec();
        } catch (const std::exception& e) {
            pf::consoleLine(std::string("delete record failed: ") + e.what());
            return;
        }
    }
}

void DXOcrTextSectionDao::deleteRecordsAsync(std::vector<std::string> imageNames) {
    if (imageNames.empty()) return;
    // The block owns the names, since it may run after the caller has returned.
    async([names = std::move(imageNames)] {
        auto queue = dbQueue();
        if (!queue) return;
        try {
            queue->write([&](SQLite::Database& db) { deleteRecords(db, names); });
        } catch (const std::exception& e) {
            pf::consoleLine(std::string("delete record failed: ") + e.what());
        }
    });
}
