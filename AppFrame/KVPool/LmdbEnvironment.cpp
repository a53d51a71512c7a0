#include "AppFrame/KVPool/LmdbEnvironment.h"

#include "Platform/Foundation/Console.h"

#include <map>
#include <mutex>
#include <system_error>

namespace {

// Settings are small; the map only reserves address space, the file grows
// as entries are written.
constexpr std::size_t kMapSize = 64u * 1024u * 1024u;
constexpr unsigned kFileMode = 0600;
constexpr const char* kDamagedSuffix = ".damaged";
constexpr const char* kLockSuffix = "-lock";

bool isDamage(int rc) {
    return rc == MDB_INVALID || rc == MDB_VERSION_MISMATCH || rc == MDB_CORRUPTED || rc == MDB_PANIC;
}

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

std::map<std::filesystem::path, std::weak_ptr<LmdbEnvironment>>& registry() {
    static std::map<std::filesystem::path, std::weak_ptr<LmdbEnvironment>> environments;
    return environments;
}

MDB_val valueOf(const std::string& key) {
    return MDB_val{key.size(), const_cast<char*>(key.data())};
}

}  // namespace

LmdbTransaction::LmdbTransaction(MDB_env* env, bool readOnly) {
    status_ = mdb_txn_begin(env, nullptr, readOnly ? MDB_RDONLY : 0, &txn_);
    if (status_ != 0) txn_ = nullptr;
}

LmdbTransaction::~LmdbTransaction() {
    if (txn_) mdb_txn_abort(txn_);
}

int LmdbTransaction::commit() {
    if (!txn_) return status_ ? status_ : EINVAL;
    const int rc = mdb_txn_commit(txn_);
    txn_ = nullptr;  // freed by commit, whatever its result
    return rc;
}

std::shared_ptr<LmdbEnvironment> LmdbEnvironment::open(const std::filesystem::path& file, int& error) {
    MDB_env* env = nullptr;
    error = mdb_env_create(&env);
    if (error != 0) return nullptr;
    auto fail = [&](int rc) {
        error = rc;
        mdb_env_close(env);
        return nullptr;
    };
    if (int rc = mdb_env_set_mapsize(env, kMapSize)) return fail(rc);
    // MDB_NOTLS: read transactions are not tied to threads, so pool threads
    // can share the environment freely. MDB_NOMETASYNC: a commit syncs the
    // data but not the meta page; a system crash may undo the last commit,
    // never corrupt the file.
    if (int rc = mdb_env_open(env, file.c_str(), MDB_NOSUBDIR | MDB_NOTLS | MDB_NOMETASYNC, kFileMode)) return fail(rc);
    // Opening the main database reads its root; a damaged file fails here.
    MDB_dbi dbi = 0;
    {
        LmdbTransaction txn(env, false);
        if (txn.status() != 0) return fail(txn.status());
        if (int rc = mdb_dbi_open(txn.get(), nullptr, 0, &dbi)) return fail(rc);
        if (int rc = txn.commit()) return fail(rc);
    }
    return std::make_shared<LmdbEnvironment>(Key{}, file, env, dbi);
}

std::shared_ptr<LmdbEnvironment> LmdbEnvironment::shared(const std::filesystem::path& file) {
    std::lock_guard lock(registryMutex());
    auto& environments = registry();
    if (auto it = environments.find(file); it != environments.end()) {
        if (auto live = it->second.lock()) return live;
    }
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);

    int error = 0;
    auto environment = open(file, error);
    if (!environment && isDamage(error)) {
        // Keep the damaged file for inspection and start with an empty store.
        pf::consoleLine("key-value store " + file.string() + " is damaged (" + mdb_strerror(error) +
                        "), starting empty");
        std::filesystem::rename(file, file.string() + kDamagedSuffix, ec);
        std::filesystem::remove(file.string() + kLockSuffix, ec);
        environment = open(file, error);
    }
    if (!environment) {
        pf::consoleLine("key-value store " + file.string() + " cannot be opened: " + mdb_strerror(error));
        return nullptr;
    }
    environments[file] = environment;
    return environment;
}

LmdbEnvironment::~LmdbEnvironment() {
    mdb_env_close(env_);
}

int LmdbEnvironment::put(const std::string& key, const std::vector<std::uint8_t>& value) {
    LmdbTransaction txn(env_, false);
    if (txn.status() != 0) return txn.status();
    MDB_val k = valueOf(key);
    MDB_val v{value.size(), const_cast<std::uint8_t*>(value.data())};
    if (int rc = mdb_put(txn.get(), dbi_, &k, &v, 0)) return rc;
    return txn.commit();
}

std::optional<std::vector<std::uint8_t>> LmdbEnvironment::get(const std::string& key) {
    LmdbTransaction txn(env_, true);
    if (txn.status() != 0) return std::nullopt;
    MDB_val k = valueOf(key);
    MDB_val v{};
    if (mdb_get(txn.get(), dbi_, &k, &v) != 0) return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(v.mv_data);
    return std::vector<std::uint8_t>(bytes, bytes + v.mv_size);
}
