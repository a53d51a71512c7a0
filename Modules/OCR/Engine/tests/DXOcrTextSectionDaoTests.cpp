// The OCR record store as the document store uses it: the schema with its
// upgrade and the deletion of a page's rows.

#include "Cellarbase/Sources/DevKit/Database/DXDatabase.h"
#include "Modules/OCR/Engine/DXOcrTextSectionDao.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Sandbox.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Must match the place where DXDatabase puts the file, because the helpers below open it directly
// and not through the store.
fs::path databaseFile() { return pf::Sandbox::shared().documents() / "data" / "ocr_parse.sqlite"; }

// An "ocr_parse" file of an earlier version: four columns only.
void writeOldDatabase(const std::vector<std::string>& names) {
    // The folder is created first, since SQLite creates a missing file but not a missing folder.
    fs::create_directories(databaseFile().parent_path());
    SQLite::Database db(databaseFile().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE ocr_text_record (id INTEGER PRIMARY KEY AUTOINCREMENT, imageName TEXT NOT NULL UNIQUE, "
            "imageHash TEXT NOT NULL, imageJson TEXT NOT NULL)");
    for (const auto& n : names) {
        SQLite::Statement insert(db, "INSERT INTO ocr_text_record (imageName, imageHash, imageJson) VALUES (?, 'h', '[]')");
        insert.bind(1, n);
        insert.exec();
    }
}

// Reads through a separate read-only connection, so it sees what has been committed to the file
// and does not depend on the store's queue.
std::set<std::string> storedNames() {
    SQLite::Database db(databaseFile().string(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT imageName FROM ocr_text_record");
    std::set<std::string> out;
    while (q.executeStep()) out.insert(q.getColumn(0).getString());
    return out;
}

TEST(DXOcrTextSectionDao, AnOlderTableGainsTheLanguageAndEngineColumns) {
    fwtest::TempSandbox sandbox;
    // The old file must exist before the first dbQueue call in this sandbox, because the upgrade
    // runs only when the database is opened.
    writeOldDatabase({"20240101000000000"});
    auto queue = DXOcrTextSectionDao::dbQueue();
    ASSERT_TRUE(queue);
    EXPECT_EQ(DXOcrTextSectionDao::dbQueue(), queue);  // opened once
    SQLite::Database db(databaseFile().string(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT detectLangs, detectEngine FROM ocr_text_record");
    ASSERT_TRUE(q.executeStep());
    // The row was there before the columns, so its empty strings come from the defaults in the
    // ALTER statements.
    EXPECT_EQ(q.getColumn(0).getString(), "");
    EXPECT_EQ(q.getColumn(1).getString(), "");
}

TEST(DXOcrTextSectionDao, DeletionRemovesTheRowsOfTheNamesOnly) {
    fwtest::TempSandbox sandbox;
    writeOldDatabase({"A", "B", "C"});
    pf::ConsoleCapture capture;
    // "missing" matches no row. A DELETE that removes nothing still succeeds, so it must neither
    // log nor stop the pass.
    DXOcrTextSectionDao::deleteRecordsAsync({"A", "C", "missing"});
    // The deletion runs on the access queue, so reading the file without this wait could still
    // find all three rows.
    DXOcrTextSectionDao::waitForPendingAccesses();
    EXPECT_EQ(storedNames(), (std::set<std::string>{"B"}));
    EXPECT_FALSE(capture.contains("delete record failed"));
}

TEST(DXOcrTextSectionDao, TheFirstFailureEndsThePassAndIsLogged) {
    fwtest::TempSandbox sandbox;
    auto queue = DXOcrTextSectionDao::dbQueue();
    ASSERT_TRUE(queue);
    queue->write([](SQLite::Database& db) {
        // The language and engine columns are left out and take their empty defaults.
        db.exec("INSERT INTO ocr_text_record (imageName, imageHash, imageJson) VALUES ('A', 'h', '[]')");
        db.exec("INSERT INTO ocr_text_record (imageName, imageHash, imageJson) VALUES ('B', 'h', '[]')");
        // A trigger makes the deletion of "B" fail.
        db.exec("CREATE TRIGGER refuse BEFORE DELETE ON ocr_text_record WHEN old.imageName = 'B' "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        db.exec("INSERT INTO ocr_text_record (imageName, imageHash, imageJson) VALUES ('C', 'h', '[]')");
    });
    pf::ConsoleCapture capture;
    // "A" is deleted, "B" raises the error and "C" is never reached. The order of the names
    // therefore decides which rows remain.
    queue->write([](SQLite::Database& db) { DXOcrTextSectionDao::deleteRecords(db, {"A", "B", "C"}); });
    EXPECT_TRUE(capture.contains("delete record failed: "));
    // "A" stays deleted although "B" failed: ABORT undoes only the failing statement, and
    // deleteRecords catches the error, so the write still commits.
    EXPECT_EQ(storedNames(), (std::set<std::string>{"B", "C"}));
}

}  // namespace
