// Removing pages and documents also removes their OCR records, opening the
// OCR database when nothing has opened it yet.

#include "Model/DXImageFolderAgg.h"
#include "Model/tests/ModelTestSupport.h"
#include "Platform/Foundation/Sandbox.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

fs::path ocrFile() { return pf::Sandbox::shared().documents() / "data" / "ocr_parse.sqlite"; }

// The table is built here directly, so the file exists while the code under test has not opened it
// yet. The connection closes when this function returns, before any removal starts. Image names
// are unique, so passing one twice would throw.
void writeOcrRows(const std::vector<std::string>& names) {
    fs::create_directories(ocrFile().parent_path());
    SQLite::Database db(ocrFile().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE ocr_text_record (id INTEGER PRIMARY KEY AUTOINCREMENT, imageName TEXT NOT NULL UNIQUE, "
            "imageHash TEXT NOT NULL, imageJson TEXT NOT NULL, detectLangs TEXT NOT NULL DEFAULT '', "
            "detectEngine TEXT NOT NULL DEFAULT '')");
    for (const auto& n : names) {
        SQLite::Statement insert(db, "INSERT INTO ocr_text_record (imageName, imageHash, imageJson) VALUES (?, 'h', '[]')");
        insert.bind(1, n);
        insert.exec();
    }
}

std::set<std::string> ocrRows() {
    // Opened read-only, a missing file makes this throw instead of creating an empty database that
    // would look like removed rows.
    SQLite::Database db(ocrFile().string(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT imageName FROM ocr_text_record");
    std::set<std::string> out;
    while (q.executeStep()) out.insert(q.getColumn(0).getString());
    return out;
}

TEST(DXImageFolderOcrRows, RemovingAPageDeletesItsRows) {
    fwtest::TempSandbox sandbox;
    auto doc = DXImageFolderAgg::createWithIsDraft(false, "");
    doc->setImageNameAry({"P1", "P2"});
    doc->modifiedInfoDict["P1"] = pf::Dictionary{};
    // "Elsewhere" belongs to no page of this document. Its row must stay, which shows that rows
    // are removed by image name and the table is not simply emptied.
    writeOcrRows({"P1", "P2", "Elsewhere"});
    doc->removeImageWithIndex(0);
    // The rows may be removed after the call returns, so the queued work has to finish before they
    // are read.
    modeltest::settle();
    EXPECT_EQ(ocrRows(), (std::set<std::string>{"P2", "Elsewhere"}));
}

TEST(DXImageFolderOcrRows, DeletingADocumentDeletesTheRowsOfAllItsPages) {
    // Declared before the document, the sandbox is destroyed after it.
    fwtest::TempSandbox sandbox;
    auto doc = DXImageFolderAgg::createWithIsDraft(false, "");
    doc->setImageNameAry({"P1", "P2"});
    writeOcrRows({"P1", "P2", "Elsewhere"});
    // The document's page list supplies the names here, so both P1 and P2 go without being removed
    // one at a time.
    doc->deleteMe();
    modeltest::settle();
    EXPECT_EQ(ocrRows(), (std::set<std::string>{"Elsewhere"}));
}

}  // namespace
