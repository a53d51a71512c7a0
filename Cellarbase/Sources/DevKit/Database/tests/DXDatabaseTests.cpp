/*
 * Exercises the database code against real SQLite files: which names open accepts and where its
 * files land, how the queue commits, rolls back, nests and serialises blocks, and how a record's
 * table is created and altered. Tests that open a database first set up a TempSandbox and look for
 * the files under its root, and some capture the console to check what was logged. The folder name
 * and the default queue are process-wide, so tests touching them must mind what they leave behind.
 * The SQL text test needs no database at all.
 */
#include "Cellarbase/Sources/DevKit/Database/DXDatabase.h"

#include "Platform/Foundation/Console.h"
#include "tests/support/TempSandbox.h"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A table name cannot be a bound parameter, so it goes into the SQL as a quoted identifier.
int rowCount(DatabaseQueue& queue, const std::string& table) {
    return queue.read([&](SQLite::Database& db) {
        return db.execAndGet("SELECT COUNT(*) FROM " + quoteSqlIdentifier(table)).getInt();
    });
}

std::vector<std::string> columnsOf(DatabaseQueue& queue, const std::string& table) {
    return queue.read([&](SQLite::Database& db) {
        std::vector<std::string> names;
        SQLite::Statement s(db, "SELECT name FROM pragma_table_info(?)");
        // Parameters count from 1, result columns from 0.
        s.bind(1, table);
        while (s.executeStep()) names.push_back(s.getColumn(0).getString());
        return names;
    });
}

}  // namespace

TEST(DXDatabase, OpenCreatesTheFileUnderDocumentsDataAndReopensIt) {
    fwtest::TempSandbox sandbox;
    auto first = DXDatabase::open("ocr_parse");
    ASSERT_NE(first, nullptr);
    const fs::path file = sandbox.root() / "Documents" / "data" / "ocr_parse.sqlite";
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(first->path(), file);
    // exec runs both statements of the string, and the write commits them together. That commit is
    // what lets the second connection below see the row while the first is still open.
    first->write([](SQLite::Database& db) { db.exec("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1)"); });

    auto second = DXDatabase::open("ocr_parse");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(rowCount(*second, "t"), 1);
}

TEST(DXDatabase, RefusesEmptyAndPathLikeNamesWithoutTouchingTheDisk) {
    fwtest::TempSandbox sandbox;
    // The explicit length 5 keeps the NUL and the "x" after it; without it the string would stop
    // at "nul", which is a valid name.
    const std::string names[] = {"", "a/b", "/abs", "..", "../escape", "x..y", std::string("nul\0x", 5)};
    pf::ConsoleCapture console;
    for (const auto& name : names) {
        EXPECT_EQ(DXDatabase::open(name), nullptr) << name;
    }
    // The missing folder shows that the name is checked before any directory is created.
    EXPECT_FALSE(fs::exists(sandbox.root() / "Documents" / "data"));
    EXPECT_FALSE(fs::exists(sandbox.root() / "escape.sqlite"));
    // A refused name is not logged, unlike a failed open.
    EXPECT_TRUE(console.lines().empty());
}

TEST(DXDatabase, FolderNameSettingMovesTheFiles) {
    fwtest::TempSandbox sandbox;
    DXDatabase::setFolderName("stores");
    auto queue = DXDatabase::open("folder_image");
    // Restored before the assertion, because a failing ASSERT leaves the test at once and later
    // tests would inherit "stores".
    DXDatabase::setFolderName("data");
    ASSERT_NE(queue, nullptr);
    EXPECT_TRUE(fs::is_regular_file(sandbox.root() / "Documents" / "stores" / "folder_image.sqlite"));
    EXPECT_FALSE(fs::exists(sandbox.root() / "Documents" / "data"));
}

TEST(DXDatabase, FileInPlaceOfTheFolderFailsWithOneLine) {
    fwtest::TempSandbox sandbox;
    fs::create_directories(sandbox.root() / "Documents");
    // The temporary stream closes at the end of this statement, so the file is on disk before open
    // runs.
    std::ofstream(sandbox.root() / "Documents" / "data") << "not a folder";
    pf::ConsoleCapture console;
    // The existence test is satisfied by the plain file, so no directory is created and the
    // failure comes from opening the database beneath it. That is why the single line is the queue
    // message and not the folder one.
    EXPECT_EQ(DXDatabase::open("ocr_parse"), nullptr);
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_TRUE(console.contains("create queue failed "));
    EXPECT_TRUE(console.contains("ocr_parse.sqlite"));
}

TEST(DatabaseQueue, WriteCommitsOnReturnAndRollsBackOnThrow) {
    fwtest::TempSandbox sandbox;
    auto queue = DXDatabase::open("q");
    ASSERT_NE(queue, nullptr);
    queue->write([](SQLite::Database& db) { db.exec("CREATE TABLE t (v INTEGER)"); });

    EXPECT_THROW(queue->write([](SQLite::Database& db) {
        db.exec("INSERT INTO t VALUES (1)");
        throw std::runtime_error("caller failure");
    }),
                 std::runtime_error);
    // The insert succeeded before the throw, so a count of 0 proves the rollback.
    EXPECT_EQ(rowCount(*queue, "t"), 0);

    queue->inTransaction([](SQLite::Database& db) {
        db.exec("INSERT INTO t VALUES (2)");
        // Answering false skips the commit, and the transaction rolls back as it is destroyed.
        return false;
    });
    EXPECT_EQ(rowCount(*queue, "t"), 0);

    queue->inTransaction([](SQLite::Database& db) {
        db.exec("INSERT INTO t VALUES (3)");
        return true;
    });
    // Only the row with 3 remains; those with 1 and 2 were undone.
    EXPECT_EQ(rowCount(*queue, "t"), 1);

    // A SQL error thrown by the connection reaches the caller too.
    EXPECT_THROW(queue->inDatabase([](SQLite::Database& db) { db.exec("INSERT INTO missing VALUES (1)"); }),
                 SQLite::Exception);
}

TEST(DatabaseQueue, NestedBlocksRunInlineAndJoinTheOuterTransaction) {
    fwtest::TempSandbox sandbox;
    auto queue = DXDatabase::open("q");
    ASSERT_NE(queue, nullptr);
    queue->write([](SQLite::Database& db) { db.exec("CREATE TABLE t (v INTEGER)"); });
    EXPECT_THROW(queue->write([&](SQLite::Database& db) {
        db.exec("INSERT INTO t VALUES (1)");
        // Runs inline on the outer transaction and commits nothing itself. Opening a second
        // transaction here would fail, as SQLite does not nest BEGIN.
        queue->write([](SQLite::Database& inner) { inner.exec("INSERT INTO t VALUES (2)"); });
        // The read shares the connection, so it sees both rows before they are committed.
        EXPECT_EQ(queue->read([](SQLite::Database& inner) { return inner.execAndGet("SELECT COUNT(*) FROM t").getInt(); }), 2);
        throw std::runtime_error("undo both");
    }),
                 std::runtime_error);
    // Had the inner write committed by itself, its row would still be counted here.
    EXPECT_EQ(rowCount(*queue, "t"), 0);
}

TEST(DatabaseQueue, BlocksFromManyThreadsRunOneAtATime) {
    fwtest::TempSandbox sandbox;
    auto queue = DXDatabase::open("q");
    ASSERT_NE(queue, nullptr);
    queue->write([](SQLite::Database& db) { db.exec("CREATE TABLE c (n INTEGER); INSERT INTO c VALUES (0)"); });
    // 4 threads with 50 increments each must end at exactly 200.
    constexpr int kThreads = 4, kIncrements = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kIncrements; ++i) {
                // Read, then write what was read plus one: lost updates show
                // if two blocks ever interleave.
                queue->write([](SQLite::Database& db) {
                    const int n = db.execAndGet("SELECT n FROM c").getInt();
                    SQLite::Statement s(db, "UPDATE c SET n = ?");
                    s.bind(1, n + 1);
                    s.exec();
                });
            }
        });
    }
    // The threads use the queue by reference, so they must finish before the check and before the
    // test returns.
    for (auto& t : threads) t.join();
    EXPECT_EQ(queue->read([](SQLite::Database& db) { return db.execAndGet("SELECT n FROM c").getInt(); }),
              kThreads * kIncrements);
}

namespace {

struct NoteRecord : DatabaseColumnKeyProtocol<NoteRecord> {
    // Counts the alterTable calls across the whole process, so the test resets it before its first
    // use.
    static inline int alterations = 0;
    static std::string databaseTableName() { return "note"; }
    static void defineColumns(TableDefinition& t) {
        t.autoIncrementedPrimaryKey("id");
        // The apostrophe makes the default pass through the literal quoting on its way into the
        // table.
        t.column("title", DatabaseColumnType::Text).notNull().defaults(std::string("it's"));
        t.column("page", DatabaseColumnType::Integer).defaults(std::int64_t{0});
    }
    static void alterTable(TableAlteration& t) {
        ++alterations;
        // Adds the column on the first call only; a second ADD COLUMN of the same name would fail.
        if (alterations == 1) t.add("score", DatabaseColumnType::Double);
    }
};

// Two columns of one name: the definition fails.
struct BrokenRecord : DatabaseColumnKeyProtocol<BrokenRecord> {
    static std::string databaseTableName() { return "broken"; }
    static void defineColumns(TableDefinition& t) {
        t.column("x");
        t.column("x");
    }
    // The create fails first, so there is no table to alter and this step fails as well, giving
    // the second logged line.
    static void alterTable(TableAlteration& t) { t.add("y", DatabaseColumnType::Text); }
};

}  // namespace

TEST(DatabaseColumnKeyProtocol, CreatesTheTableOnceAndAlwaysRunsTheAlteration) {
    fwtest::TempSandbox sandbox;
    NoteRecord::alterations = 0;
    auto queue = NoteRecord::createTable(DXDatabase::open("notes"));
    ASSERT_NE(queue, nullptr);
    // The created columns come first and "score" last, since the alteration ran after the create.
    EXPECT_EQ(columnsOf(*queue, "note"), (std::vector<std::string>{"id", "title", "page", "score"}));
    // Leaves out the title, so its NOT NULL is met by the default value.
    queue->write([](SQLite::Database& db) { db.exec("INSERT INTO note (page) VALUES (3)"); });
    EXPECT_EQ(queue->read([](SQLite::Database& db) { return db.execAndGet("SELECT title FROM note").getString(); }),
              "it's");

    EXPECT_EQ(NoteRecord::createTable(queue), queue);
    EXPECT_EQ(NoteRecord::alterations, 2);
    EXPECT_EQ(rowCount(*queue, "note"), 1);  // the existing table stays in place

    // A null queue returns before the record's functions are called, so the counter stays at 2.
    EXPECT_EQ(NoteRecord::createTable(nullptr), nullptr);
    EXPECT_EQ(NoteRecord::alterations, 2);
}

TEST(DatabaseColumnKeyProtocol, FailuresAreLoggedNotSwallowed) {
    fwtest::TempSandbox sandbox;
    auto queue = DXDatabase::open("broken");
    ASSERT_NE(queue, nullptr);
    pf::ConsoleCapture console;
    // The queue comes back even though both steps failed, so the log is where the failure shows.
    EXPECT_EQ(BrokenRecord::createTable(queue), queue);
    EXPECT_TRUE(console.contains("create table failed broken: "));
    EXPECT_TRUE(console.contains("alter table failed broken: "));
}

TEST(TableDefinition, QuotesEveryNameAndLiteral) {
    TableDefinition t("odd \"name\"");
    // The quote after x is doubled, which keeps the rest of the text, semicolons included, inside
    // one literal.
    t.column("a\"b", DatabaseColumnType::Text).unique().defaults(std::string("x'); DROP TABLE t; --"));
    EXPECT_EQ(t.sql(),
              "CREATE TABLE IF NOT EXISTS \"odd \"\"name\"\"\" (\"a\"\"b\" TEXT UNIQUE DEFAULT "
              "'x''); DROP TABLE t; --')");
    TableAlteration a("t");
    a.rename("old", "new");
    a.drop("gone");
    EXPECT_EQ(a.statements(), (std::vector<std::string>{"ALTER TABLE \"t\" RENAME COLUMN \"old\" TO \"new\"",
                                                        "ALTER TABLE \"t\" DROP COLUMN \"gone\""}));
}

TEST(DXDatabase, DefaultQueueIsOpenedOnceUnderTheNameDefault) {
    fwtest::TempSandbox sandbox;
    // The queue is a static that outlives this sandbox. Another test calling defaultQueue() in the
    // same process would get this same queue and not a file in its own sandbox.
    auto queue = DXDatabase::defaultQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->path().filename(), "default.sqlite");
    EXPECT_EQ(DXDatabase::defaultQueue(), queue);
}
