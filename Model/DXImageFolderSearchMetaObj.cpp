/*
 * Keeps the recognised text of pages in an SQLite table and finds pages by it. openDatabase() must
 * run first; after that asyncWrite() and asyncRead() pass blocks to one serial queue, where they
 * run one at a time in the order they were queued. The static functions do the SQL on the
 * connection such a block receives, and they log database errors instead of throwing them. mutex_
 * guards only the choice of database, not the accesses themselves.
 */
#include "Model/DXImageFolderSearchMetaObj.h"

#include "Cellarbase/Sources/DevKit/Database/DXDatabase.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/ExitDrain.h"
#include "Platform/Foundation/Sandbox.h"

#include <SQLiteCpp/Statement.h>

namespace {

// Without IF NOT EXISTS this raises an error on an existing table, which openDatabase() swallows.
// UNIQUE on name enforces the single row per page that saveMeta() looks up.
constexpr const char* kCreateTable =
    "CREATE TABLE \"search_meta\" ("
    "\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
    "\"name\" TEXT NOT NULL UNIQUE, "
    "\"content\" TEXT NOT NULL)";

}  // namespace

// The drain puts an empty block behind the pending ones and waits for it. It captures the queue
// and not this object, so it depends on nothing else here.
DXImageFolderSearchMetaObj::DXImageFolderSearchMetaObj()
    : access_(pf::DispatchQueue::serial("folder_image.database")) {
    // A delete or save still queued at exit would use the connection while
    // the process closes it.
    pf::addExitDrain([queue = access_] { queue->sync([] {}); });
}

DXImageFolderSearchMetaObj& DXImageFolderSearchMetaObj::shared() {
    // Never deleted, so the object stays valid while static objects are being destroyed at exit.
    static DXImageFolderSearchMetaObj* instance = new DXImageFolderSearchMetaObj();
    return *instance;
}

// The table creation is queued while mutex_ is still held. currentDatabase() takes the same lock,
// so no other thread can pick up the new db_ and queue an access ahead of it.
std::shared_ptr<DatabaseQueue> DXImageFolderSearchMetaObj::openDatabase() {
    std::lock_guard<std::mutex> guard(mutex_);
    // Opened once per documents folder: once per run in the app, once per
    // sandbox in tests.
    std::string documents = pf::Sandbox::shared().documents().string();
    if (opened_ && openedFor_ == documents) return db_;
    // Set before the attempt, so a failed open is remembered and not retried until the documents
    // folder changes.
    opened_ = true;
    openedFor_ = documents;
    {
        db_ = DXDatabase::open(kDatabaseName);
        if (!db_) return db_;
        // Queued first, so the table exists before any later access; a table
        // that exists already makes this fail, which is fine.
        access_->async([db = db_] {
            try {
                db->write([](SQLite::Database& connection) { connection.exec(kCreateTable); });
            } catch (const std::exception&) {
            }
        });
    }
    return db_;
}

// Opens nothing itself: before openDatabase() has succeeded this is null, and accesses then report
// that the database is not open.
std::shared_ptr<DatabaseQueue> DXImageFolderSearchMetaObj::currentDatabase() {
    std::lock_guard<std::mutex> guard(mutex_);
    return db_;
}

void DXImageFolderSearchMetaObj::asyncWrite(std::function<void(SQLite::Database&)> block,
                                            std::function<void(const std::optional<std::string>&)> completion) {
    // The database is chosen when the call is made, not when the block runs, so opening it later
    // does not help an access already queued. The captured pointer also keeps it alive if db_ is
    // replaced meanwhile.
    auto db = currentDatabase();
    access_->async([db, block = std::move(block), completion = std::move(completion)] {
        std::optional<std::string> error;
        if (!db) {
            error = "The database is not open.";
        } else {
            try {
                db->write([&](SQLite::Database& connection) { block(connection); });
            } catch (const std::exception& e) {
                error = e.what();
            }
        }
        // Runs on the access queue after the write has ended, so a slow completion holds up the
        // accesses behind it.
        if (completion) completion(error);
    });
}

// The block's two arguments match the first two of searchContent(), which handles the null
// database and the error text itself.
void DXImageFolderSearchMetaObj::asyncRead(
    std::function<void(SQLite::Database*, const std::optional<std::string>&)> block) {
    auto db = currentDatabase();
    access_->async([db, block = std::move(block)] {
        if (!db) {
            block(nullptr, std::string("The database is not open."));
            return;
        }
        try {
            db->read([&](SQLite::Database& connection) { block(&connection, std::nullopt); });
        } catch (const std::exception& e) {
            block(nullptr, std::string(e.what()));
        }
    });
}

void DXImageFolderSearchMetaObj::waitForPendingAccesses() {
    access_->sync([] {});
}

// Looks the name up and then updates or inserts, so it should run inside one asyncWrite() block,
// where no other queued access can come between the two steps. A failure is only logged, so the
// completion of that write does not hear of it.
void DXImageFolderSearchMetaObj::saveMeta(SQLite::Database& db, const std::string& name, const std::string& content) {
    try {
        DXImageFolderSearchMeta meta;
        meta.name = name;
        meta.content = content;
        {
            // The inner scope ends the SELECT statement before the table is written. The name is
            // unique, so one step is enough to find the row.
            SQLite::Statement query(db, "SELECT \"id\", \"content\" FROM \"search_meta\" WHERE \"name\" = ?");
            query.bind(1, name);
            if (query.executeStep()) meta.id = query.getColumn(0).getInt64();
        }
        if (meta.id) {
            // Updating in place keeps the row's id, which a delete followed by an insert would
            // change.
            SQLite::Statement update(db, "UPDATE \"search_meta\" SET \"name\" = ?, \"content\" = ? WHERE \"id\" = ?");
            update.bind(1, meta.name);
            update.bind(2, meta.content);
            update.bind(3, *meta.id);
            update.exec();
        } else {
            SQLite::Statement insert(db, "INSERT INTO \"search_meta\" (\"name\", \"content\") VALUES (?, ?)");
            insert.bind(1, meta.name);
            insert.bind(2, meta.content);
            insert.exec();
        }
    } catch (const std::exception& e) {
        // The recognised text stays out of the log: it is the user's content.
        pf::consoleLine("save meta failed " + name + " -- " + e.what());
    }
}

std::string DXImageFolderSearchMetaObj::escapeLikePattern(const std::string& text) {
    std::string out;
    for (char c : text) {
        // The backslash is escaped too, because it is the escape character itself: "50%_a" becomes
        // "50\%\_a".
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

// A failed search passes on an empty list, which the receiver cannot tell from a search without
// matches; the reason goes to the console.
void DXImageFolderSearchMetaObj::searchContent(SQLite::Database* db, const std::optional<std::string>& error,
                                               const std::string& text,
                                               const std::function<void(std::vector<std::string>)>& continuation) {
    if (!db || error) {
        pf::consoleLine("search content failed: " + error.value_or("no database"));
        continuation({});
        return;
    }
    std::vector<std::string> names;
    try {
        SQLite::Statement query(*db, "SELECT \"name\" FROM \"search_meta\" WHERE \"content\" LIKE ? ESCAPE '\\'");
        // The outer "%" signs are the only active wildcards, so the text may stand anywhere in the
        // content. An empty text gives "%%", which matches every row.
        query.bind(1, "%" + escapeLikePattern(text) + "%");
        while (query.executeStep()) names.push_back(query.getColumn(0).getString());
    } catch (const std::exception& e) {
        pf::consoleLine(std::string("search content failed: ") + e.what());
        continuation({});
        return;
    }
    // Called outside the try block, so an exception from the continuation is not mistaken for a
    // failed query and does not cause a second call.
    continuation(std::move(names));
}

// A name without a row deletes nothing and is not an error. After a failure the names still to
// come are left alone, and this function does not undo the deletions before it.
void DXImageFolderSearchMetaObj::deleteMeta(SQLite::Database& db, const std::vector<std::string>& names) {
    for (const auto& name : names) {
        try {
            SQLite::Statement statement(db, "DELETE FROM \"search_meta\" WHERE \"name\" = ?");
            statement.bind(1, name);
            statement.exec();
        } catch (const std::exception& e) {
            pf::consoleLine(std::string("delete record failed: ") + e.what());
            return;
        }
    }
}
