#pragma once
// RAII wrappers of LMDB's environment and transaction handles, used by the
// key-value store. One environment per file and process: LMDB must not open
// one file twice in a process, so environments are shared by file path.

#include <lmdb.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One transaction; aborted on destruction unless committed.
class LmdbTransaction {
public:
    LmdbTransaction(MDB_env* env, bool readOnly);
    ~LmdbTransaction();
    LmdbTransaction(const LmdbTransaction&) = delete;
    LmdbTransaction& operator=(const LmdbTransaction&) = delete;

    // 0 when the transaction began; an LMDB or errno code otherwise.
    int status() const { return status_; }
    MDB_txn* get() const { return txn_; }
    int commit();

private:
    MDB_txn* txn_ = nullptr;
    int status_ = 0;
};

class LmdbEnvironment {
public:
    // The environment of `file`, opened (created when missing) on first
    // request. A damaged file is moved aside and a fresh one made; nullptr
    // when the file cannot be opened. Reports on the console.
    static std::shared_ptr<LmdbEnvironment> shared(const std::filesystem::path& file);

    ~LmdbEnvironment();
    LmdbEnvironment(const LmdbEnvironment&) = delete;
    LmdbEnvironment& operator=(const LmdbEnvironment&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // 0 on success, else the LMDB error code.
    int put(const std::string& key, const std::vector<std::uint8_t>& value);
    // The value of `key`; nothing when absent or unreadable.
    std::optional<std::vector<std::uint8_t>> get(const std::string& key);

private:
    struct Key {};

public:
    // Takes ownership of an open environment (made only by open()).
    LmdbEnvironment(Key, std::filesystem::path file, MDB_env* env, MDB_dbi dbi)
        : file_(std::move(file)), env_(env), dbi_(dbi) {}

private:
    // Opens `file`; the error code is left in `error` when it fails.
    static std::shared_ptr<LmdbEnvironment> open(const std::filesystem::path& file, int& error);

    std::filesystem::path file_;
    MDB_env* env_;
    MDB_dbi dbi_;
};
