/*
 * Opens SQLite files inside one folder under the documents folder and renders table descriptions
 * as SQL. A name is checked, the folder is made when missing, and the file is wrapped in a
 * DatabaseQueue; failures along that path come back as nullptr. The definition and alteration
 * builders only collect what they are told, and their text is produced later, when createTable
 * runs both on the queue inside one write block. The process-wide state is the folder name,
 * guarded by a mutex, and the default queue, guarded by a once flag.
 */
#include "Cellarbase/Sources/DevKit/Database/DXDatabase.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Sandbox.h"

#include <exception>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <system_error>

namespace {

constexpr const char* kDefaultFolderName = "data";
constexpr const char* kDefaultDatabaseName = "default";
constexpr const char* kFileExtension = ".sqlite";

// Function-local statics are built on first use, so the lock and the name also work when called
// while other source files are still initialising their globals.
std::mutex& folderMutex() {
    static std::mutex m;
    return m;
}

std::string& folderNameStorage() {
    static std::string name = kDefaultFolderName;
    return name;
}

const char* typeName(DatabaseColumnType type) {
    switch (type) {
        case DatabaseColumnType::Integer: return "INTEGER";
        case DatabaseColumnType::Text: return "TEXT";
        case DatabaseColumnType::Real: return "REAL";
        case DatabaseColumnType::Double: return "DOUBLE";
        case DatabaseColumnType::Numeric: return "NUMERIC";
        case DatabaseColumnType::Boolean: return "BOOLEAN";
        case DatabaseColumnType::Date: return "DATE";
        case DatabaseColumnType::Datetime: return "DATETIME";
        case DatabaseColumnType::Blob: return "BLOB";
        case DatabaseColumnType::Any: return "";
    }
    return "";
}

// Doubles each single quote, so it's becomes 'it''s' and the text cannot end its own literal
// early.
std::string quoteSqlString(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

}  // namespace

std::string quoteSqlIdentifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The ".." test matches anywhere, so "x..y" is refused too, while a single dot passes.
bool DXDatabase::isValidName(const std::string& name) {
    if (name.empty()) return false;
    if (name.find('/') != std::string::npos) return false;
    // A std::string can carry a NUL, but a C path ends at it, so the file opened would have a
    // shorter name than the one asked for.
    if (name.find('\0') != std::string::npos) return false;
    if (name.find("..") != std::string::npos) return false;
    return true;
}

std::string DXDatabase::folderName() {
    std::lock_guard lock(folderMutex());
    return folderNameStorage();
}

// Affects later calls to open only; a queue that is already open, the default one included, keeps
// its file.
void DXDatabase::setFolderName(const std::string& name) {
    std::lock_guard lock(folderMutex());
    folderNameStorage() = name;
}

std::shared_ptr<DatabaseQueue> DXDatabase::open(const std::string& name) {
    // A name is a file name inside the database folder, never a path: a
    // separator or ".." could reach files outside it.
    if (!isValidName(name)) return nullptr;

    const std::filesystem::path folder = pf::Sandbox::shared().documents() / folderName();
    std::error_code ec;
    // Like the existence test it stands for, this does not ask whether the
    // item is a folder; a file in its place makes the open below fail.
    if (!std::filesystem::exists(folder, ec)) {
        // Creates missing parents as well, and reports through ec instead of throwing.
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            pf::consoleLine("create file failed " + folder.string() + ": " + ec.message());
            return nullptr;
        }
    }

    // The extension is appended, not replaced, so a dotted name stays whole: "a.b" gives
    // "a.b.sqlite".
    const std::filesystem::path file = folder / (name + kFileExtension);
    try {
        return std::make_shared<DatabaseQueue>(file);
    } catch (const std::exception& e) {
        pf::consoleLine("create queue failed " + file.string() + ": " + e.what());
        return nullptr;
    }
}

std::shared_ptr<DatabaseQueue> DXDatabase::defaultQueue() {
    static std::once_flag once;
    static std::shared_ptr<DatabaseQueue> queue;
    // A null result still counts as a completed call, so a failed open is not tried again. The
    // folder name in force at the first call decides where the file lives.
    std::call_once(once, [] { queue = open(kDefaultDatabaseName); });
    return queue;
}

// The order of the parts matters: SQLite accepts AUTOINCREMENT only directly after PRIMARY KEY.
// Any adds no type, just like a column given none.
std::string ColumnDefinition::sql() const {
    std::string out = quoteSqlIdentifier(name_);
    if (type_ && *type_ != DatabaseColumnType::Any) out += std::string(" ") + typeName(*type_);
    if (primaryKey_) out += " PRIMARY KEY";
    if (autoIncrement_) out += " AUTOINCREMENT";
    if (notNull_) out += " NOT NULL";
    if (unique_) out += " UNIQUE";
    if (default_) {
        out += " DEFAULT ";
        std::visit(
            [&out](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::string>) {
                    out += quoteSqlString(v);
                } else {
                    std::ostringstream s;
                    // 17 significant digits let a double read back as the same value; 0.1 is
                    // written as 0.10000000000000001.
                    s.precision(17);
                    s << v;
                    out += s.str();
                }
            },
            *default_);
    }
    return out;
}

// The reference points into a vector that may reallocate at the next column() call, so chain the
// modifiers at once and do not keep it.
ColumnDefinition& TableDefinition::column(const std::string& name, std::optional<DatabaseColumnType> type) {
    columns_.emplace_back(name, type);
    return columns_.back();
}

// SQLite allows AUTOINCREMENT only on a column whose type is INTEGER, hence the fixed type.
ColumnDefinition& TableDefinition::autoIncrementedPrimaryKey(const std::string& name) {
    return column(name, DatabaseColumnType::Integer).autoIncrement();
}

// An existing table is left as it is even when its columns differ, so later changes belong in an
// alteration. A definition without columns yields "()", which SQLite rejects.
std::string TableDefinition::sql() const {
    std::string out = "CREATE TABLE IF NOT EXISTS " + quoteSqlIdentifier(table_) + " (";
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (i) out += ", ";
        out += columns_[i].sql();
    }
    return out + ")";
}

ColumnDefinition& TableAlteration::add(const std::string& name, std::optional<DatabaseColumnType> type) {
    added_.emplace_back(name, type);
    // The step holds an index because a pointer would dangle once added_ grows.
    steps_.push_back({Step::Kind::Add, name, {}, added_.size() - 1});
    return added_.back();
}

void TableAlteration::rename(const std::string& column, const std::string& newName) {
    steps_.push_back({Step::Kind::Rename, column, newName, 0});
}

void TableAlteration::drop(const std::string& column) {
    steps_.push_back({Step::Kind::Drop, column, {}, 0});
}

std::vector<std::string> TableAlteration::statements() const {
    std::vector<std::string> out;
    const std::string prefix = "ALTER TABLE " + quoteSqlIdentifier(table_);
    for (const auto& step : steps_) {
        switch (step.kind) {
            case Step::Kind::Add:
                // Rendered here and not in add(), so modifiers chained onto the returned column
                // are included.
                out.push_back(prefix + " ADD COLUMN " + added_[step.added].sql());
                break;
            case Step::Kind::Rename:
                out.push_back(prefix + " RENAME COLUMN " + quoteSqlIdentifier(step.column) + " TO " +
                              quoteSqlIdentifier(step.newName));
                break;
            case Step::Kind::Drop:
                out.push_back(prefix + " DROP COLUMN " + quoteSqlIdentifier(step.column));
                break;
        }
    }
    return out;
}

namespace dxdatabase_detail {

// The alteration runs on every call, also right after a fresh create, so a record must decide for
// itself whether a change is still due; adding the same column twice fails and is logged.
void createTable(DatabaseQueue& queue, const std::string& table,
                 const std::function<void(TableDefinition&)>& define,
                 const std::function<void(TableAlteration&)>& alter) {
    try {
        queue.write([&](SQLite::Database& db) {
            // Caught inside the block, so the exception does not reach write() and roll back the
            // transaction.
            try {
                TableDefinition definition(table);
                define(definition);
                db.exec(definition.sql());
            } catch (const std::exception& e) {
                pf::consoleLine("create table failed " + table + ": " + e.what());
            }
            try {
                TableAlteration alteration(table);
                alter(alteration);
                // The first failing statement ends the loop: if the second of three fails, the
                // third is not run.
                for (const auto& statement : alteration.statements()) db.exec(statement);
            } catch (const std::exception& e) {
                pf::consoleLine("alter table failed " + table + ": " + e.what());
            }
        });
    } catch (const std::exception& e) {
        // Reached when the transaction itself cannot begin or commit.
        pf::consoleLine("create table failed " + table + ": " + e.what());
    }
}

}  // namespace dxdatabase_detail
