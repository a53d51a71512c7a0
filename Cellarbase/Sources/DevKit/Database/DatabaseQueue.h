#pragma once
// A database queue: one SQLite connection whose every read and write runs
// one block at a time, so callers on any thread share the file safely.
//
// Blocks receive the connection (SQLite::Database) and may throw; the queue
// rethrows to the caller after releasing the connection, and a write block
// that throws rolls its transaction back. A block that calls back into the
// same queue on the same thread runs inline (a nested write joins the outer
// transaction) instead of deadlocking.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

class DatabaseQueue {
public:
    // Opens (creating when missing) the database file. Throws
    // SQLite::Exception when the file cannot be opened.
    explicit DatabaseQueue(const std::filesystem::path& file);
    DatabaseQueue(const DatabaseQueue&) = delete;
    DatabaseQueue& operator=(const DatabaseQueue&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Runs `block(db)` with exclusive use of the connection and returns its
    // result; no transaction is opened.
    template <class Block>
    auto inDatabase(Block&& block) -> std::invoke_result_t<Block, SQLite::Database&> {
        Access access(*this);
        return std::forward<Block>(block)(db_);
    }

    // Runs `block(db)` inside a transaction: committed when the block
    // returns, rolled back when it throws.
    template <class Block>
    auto write(Block&& block) -> std::invoke_result_t<Block, SQLite::Database&> {
        Access access(*this);
        if (access.nested) return std::forward<Block>(block)(db_);
        SQLite::Transaction transaction(db_);
        if constexpr (std::is_void_v<std::invoke_result_t<Block, SQLite::Database&>>) {
            std::forward<Block>(block)(db_);
            transaction.commit();
        } else {
            auto result = std::forward<Block>(block)(db_);
            transaction.commit();
            return result;
        }
    }

    // Reads run like inDatabase: one at a time on the shared connection.
    template <class Block>
    auto read(Block&& block) -> std::invoke_result_t<Block, SQLite::Database&> {
        return inDatabase(std::forward<Block>(block));
    }

    // Runs `block(db)` inside a transaction that is committed when the block
    // answers true and rolled back when it answers false or throws.
    template <class Block>
    void inTransaction(Block&& block) {
        Access access(*this);
        if (access.nested) {
            std::forward<Block>(block)(db_);
            return;
        }
        SQLite::Transaction transaction(db_);
        if (std::forward<Block>(block)(db_)) transaction.commit();
    }

private:
    // Holds the queue for one block. The mutex is recursive, so a block that
    // re-enters the queue on its own thread gets through and is marked nested.
    struct Access {
        explicit Access(DatabaseQueue& q);
        ~Access();
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;
        DatabaseQueue& queue;
        bool nested;
    };

    std::filesystem::path path_;
    SQLite::Database db_;
    std::recursive_mutex mutex_;
    int depth_ = 0;
};
