#pragma once
// The app's SQLite databases: one file per database name at
// "<Documents>/<folderName>/<name>.sqlite", handed out as a DatabaseQueue.
// The factory knows nothing about tables; each user creates and migrates its
// own tables on the queue it gets. Record types that want the kit to create
// their table derive from DatabaseColumnKeyProtocol.

#include "Cellarbase/Sources/DevKit/Database/DatabaseQueue.h"

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class DXDatabase {
public:
    DXDatabase() = delete;

    // A new queue on "<Documents>/<folderName>/<name>.sqlite", creating the
    // folder and the file when missing; nullptr on any failure. An empty name,
    // or one that could leave the database folder ("/", "..", NUL), gives
    // nullptr and touches nothing. Each call opens a new queue.
    static std::shared_ptr<DatabaseQueue> open(const std::string& name);

    // The queue of the database "default", opened once on first use; nullptr
    // for the rest of the run when that open failed.
    static std::shared_ptr<DatabaseQueue> defaultQueue();

    // Name of the database folder inside the documents folder ("data").
    static std::string folderName();
    static void setFolderName(const std::string& name);

    // True when `name` may name a database file.
    static bool isValidName(const std::string& name);
};

// Column types of a table definition (SQLite type affinities by name).
enum class DatabaseColumnType { Integer, Text, Real, Double, Numeric, Boolean, Date, Datetime, Blob, Any };

// One column of a table definition or an added column of an alteration.
class ColumnDefinition {
public:
    using DefaultValue = std::variant<std::int64_t, double, std::string>;

    ColumnDefinition(std::string name, std::optional<DatabaseColumnType> type)
        : name_(std::move(name)), type_(type) {}

    ColumnDefinition& notNull() { notNull_ = true; return *this; }
    ColumnDefinition& unique() { unique_ = true; return *this; }
    ColumnDefinition& primaryKey() { primaryKey_ = true; return *this; }
    ColumnDefinition& autoIncrement() { primaryKey_ = true; autoIncrement_ = true; return *this; }
    ColumnDefinition& defaults(DefaultValue value) { default_ = std::move(value); return *this; }

    // The column's SQL, every name quoted and every default a literal.
    std::string sql() const;

private:
    std::string name_;
    std::optional<DatabaseColumnType> type_;
    bool notNull_ = false, unique_ = false, primaryKey_ = false, autoIncrement_ = false;
    std::optional<DefaultValue> default_;
};

// What a record type defines its table with.
class TableDefinition {
public:
    explicit TableDefinition(std::string table) : table_(std::move(table)) {}
    ColumnDefinition& column(const std::string& name, std::optional<DatabaseColumnType> type = std::nullopt);
    // An INTEGER PRIMARY KEY AUTOINCREMENT column (an alias of the row id).
    ColumnDefinition& autoIncrementedPrimaryKey(const std::string& name);
    // "CREATE TABLE IF NOT EXISTS …": not temporary, with a row identifier.
    std::string sql() const;

private:
    std::string table_;
    std::vector<ColumnDefinition> columns_;
};

// What a record type alters its existing table with.
class TableAlteration {
public:
    explicit TableAlteration(std::string table) : table_(std::move(table)) {}
    ColumnDefinition& add(const std::string& name, std::optional<DatabaseColumnType> type = std::nullopt);
    void rename(const std::string& column, const std::string& newName);
    void drop(const std::string& column);
    // The ALTER TABLE statements, in the order they were asked for.
    std::vector<std::string> statements() const;

private:
    struct Step {
        enum class Kind { Add, Rename, Drop } kind;
        std::string column, newName;
        std::size_t added = 0;  // index into added_ for Add
    };
    std::string table_;
    std::vector<ColumnDefinition> added_;
    std::vector<Step> steps_;
};

// SQL text of an identifier, quoted ("a""b").
std::string quoteSqlIdentifier(const std::string& name);

namespace dxdatabase_detail {
// Creates the table when missing, then applies the alteration, in one write
// block; each failure is logged and the next step still runs.
void createTable(DatabaseQueue& queue, const std::string& table,
                 const std::function<void(TableDefinition&)>& define,
                 const std::function<void(TableAlteration&)>& alter);
}  // namespace dxdatabase_detail

// A record type that defines its own table. Derive as
//   struct OcrTextRecord : DatabaseColumnKeyProtocol<OcrTextRecord> {
//       static std::string databaseTableName();
//       static void defineColumns(TableDefinition& t);
//       static void alterTable(TableAlteration& t);
//   };
// Reading and writing rows is the record's own business (SQLite::Statement
// with bound parameters).
template <class Record>
concept DatabaseColumnKeyRecord = requires(TableDefinition& t, TableAlteration& a) {
    { Record::databaseTableName() } -> std::convertible_to<std::string>;
    Record::defineColumns(t);
    Record::alterTable(a);
};

template <class Record>
struct DatabaseColumnKeyProtocol {
    // Creates the record's table if missing and applies its alterations on
    // `queue`; returns the queue it was given so it chains onto
    // DXDatabase::open. A null queue does nothing and comes back null.
    static std::shared_ptr<DatabaseQueue> createTable(std::shared_ptr<DatabaseQueue> queue) {
        static_assert(DatabaseColumnKeyRecord<Record>,
                      "a record needs databaseTableName(), defineColumns() and alterTable()");
        if (!queue) return queue;
        dxdatabase_detail::createTable(
            *queue, std::string(Record::databaseTableName()),
            [](TableDefinition& t) { Record::defineColumns(t); },
            [](TableAlteration& a) { Record::alterTable(a); });
        return queue;
    }
};
