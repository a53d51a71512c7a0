#include "AppFrame/KVPool/LmdbEnvironment.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/FileUtil.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>

namespace {

// Settings are small; the map only reserves address space, the file grows
// as entries are written.
constexpr std::size_t kMapSize = 64u * 1024u * 1024u;
constexpr unsigned kFileMode = 0600;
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

// How the checking child process ends.
enum ProbeExit : int { kProbeSound = 0, kProbeCannotOpen = 3, kProbeDamaged = 4, kProbeShort = 5 };
// A walk of a settings store takes milliseconds; a damaged one that makes
// the walk loop is cut off after this long.
constexpr unsigned kProbeSeconds = 20;

// Where this process mapped `file` from its first byte (LMDB does not say),
// or nothing when no such mapping is listed.
const std::uint8_t* mapStart(const std::filesystem::path& file) {
    std::error_code ec;
    const std::string wanted = std::filesystem::canonical(file, ec).string();
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (!ec && std::getline(maps, line)) {
        // "start-end perms offset dev inode path"
        const auto slash = line.find('/');
        if (slash == std::string::npos || line.compare(slash, std::string::npos, wanted) != 0) continue;
        std::istringstream fields(line);
        std::string range, perms, offset;
        fields >> range >> perms >> offset;
        if (std::strtoull(offset.c_str(), nullptr, 16) != 0) continue;
        return reinterpret_cast<const std::uint8_t*>(std::strtoull(range.c_str(), nullptr, 16));
    }
    return nullptr;
}

// The header of the leaf page holding `key` (a pointer into the map at
// `map`) in LMDB's file format: the page's flags, then the ends of its node
// offsets and of its free space, which a write relies on.
bool leafHeaderIsSound(const std::uint8_t* map, unsigned pageSize, const void* key) {
    constexpr std::size_t kHeaderSize = 16, kFlagsAt = 10, kLowerAt = 12, kUpperAt = 14;
    constexpr std::uint16_t kLeafFlag = 0x02;
    if (!map || pageSize < kHeaderSize) return true;
    const auto* at = static_cast<const std::uint8_t*>(key);
    if (at < map) return true;  // not in the map: nothing to check
    const std::size_t offset = std::size_t(at - map);
    const std::uint8_t* page = map + offset / pageSize * pageSize;
    std::uint16_t flags, lower, upper;
    std::memcpy(&flags, page + kFlagsAt, sizeof flags);
    std::memcpy(&lower, page + kLowerAt, sizeof lower);
    std::memcpy(&upper, page + kUpperAt, sizeof upper);
    const std::size_t inPage = offset % pageSize;
    return (flags & kLeafFlag) && lower >= kHeaderSize && lower <= upper && upper <= pageSize && inPage >= upper;
}

// A free-list entry in LMDB's format: a count, then at least that many page
// numbers, each past the two meta pages and at most the last page in use.
bool freePagesAreSound(const MDB_val& value, std::size_t lastPage) {
    constexpr std::size_t kMetaPages = 2;
    if (value.mv_size % sizeof(std::size_t) != 0 || value.mv_size < sizeof(std::size_t)) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(value.mv_data);
    std::size_t count = 0;
    std::memcpy(&count, bytes, sizeof count);
    if (count > value.mv_size / sizeof(std::size_t) - 1) return false;
    for (std::size_t i = 1; i <= count; ++i) {
        std::size_t page = 0;
        std::memcpy(&page, bytes + i * sizeof page, sizeof page);
        if (page < kMetaPages || page > lastPage) return false;
    }
    return true;
}

// Reads every page in use of `file` the way a launch would, but in a child
// process: LMDB maps the file, so a page cut off or scrambled kills the
// reader with a bus or segmentation fault instead of returning an error.
// Runs only LMDB calls, a read of its own mapping list and _exit in the
// child.
[[noreturn]] void probeChild(const std::filesystem::path& file) {
    // A crash here is the expected answer for a damaged file: no core dump,
    // and the time limit applies whatever the parent did with the signal.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(kProbeSeconds);
    MDB_env* env = nullptr;
    if (mdb_env_create(&env) != 0) ::_exit(kProbeCannotOpen);
    mdb_env_set_mapsize(env, kMapSize);
    // A registered reader: another process writing at the same time cannot
    // reuse the pages this walk is reading, which would look like damage.
    int rc = mdb_env_open(env, file.c_str(), MDB_NOSUBDIR | MDB_RDONLY, kFileMode);
    if (rc != 0) ::_exit(isDamage(rc) ? kProbeDamaged : kProbeCannotOpen);
    // Every page up to the last one in use must lie inside the file.
    MDB_envinfo info{};
    MDB_stat stat{};
    struct stat st {};
    if (mdb_env_info(env, &info) != 0 || mdb_env_stat(env, &stat) != 0 || ::stat(file.c_str(), &st) != 0)
        ::_exit(kProbeDamaged);
    // (Divided, not multiplied: a last page near 2^64 would wrap to zero.)
    if (std::uint64_t(info.me_last_pgno) >= std::uint64_t(st.st_size) / stat.ms_psize) ::_exit(kProbeShort);
    // The two meta pages are always in use; a smaller last page makes the
    // next write allocate a meta page for data.
    if (info.me_last_pgno < 1) ::_exit(kProbeDamaged);
    MDB_txn* txn = nullptr;
    if ((rc = mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn)) != 0) ::_exit(isDamage(rc) ? kProbeDamaged : kProbeCannotOpen);
    MDB_dbi main = 0;
    if (mdb_dbi_open(txn, nullptr, 0, &main) != 0) ::_exit(kProbeDamaged);
    // The free list too: the next write reads it.
    constexpr MDB_dbi kFreeList = 0;
    volatile std::uint8_t sink = 0;
    const std::uint8_t* map = mapStart(file);
    for (MDB_dbi dbi : {kFreeList, main}) {
        MDB_cursor* cursor = nullptr;
        if (mdb_cursor_open(txn, dbi, &cursor) != 0) ::_exit(kProbeDamaged);
        MDB_val key{}, value{};
        while ((rc = mdb_cursor_get(cursor, &key, &value, MDB_NEXT)) == 0) {
            // Reads only follow a leaf's node offsets, but a write into the
            // leaf trusts its header and asserts (aborting the app) when
            // the free space it describes is negative.
            if (!leafHeaderIsSound(map, stat.ms_psize, key.mv_data)) ::_exit(kProbeDamaged);
            // A free-list entry lists pages a write will reuse: one naming a
            // meta page or one past the end would be written over and later
            // fail an assertion.
            if (dbi == kFreeList && !freePagesAreSound(value, info.me_last_pgno)) ::_exit(kProbeDamaged);
            // Touch every byte: values on overflow pages are only mapped.
            const auto* bytes = static_cast<const std::uint8_t*>(value.mv_data);
            for (std::size_t i = 0; i < value.mv_size; ++i) sink = sink ^ bytes[i];
            const auto* keyBytes = static_cast<const std::uint8_t*>(key.mv_data);
            for (std::size_t i = 0; i < key.mv_size; ++i) sink = sink ^ keyBytes[i];
        }
        if (rc != MDB_NOTFOUND) ::_exit(kProbeDamaged);
        mdb_cursor_close(cursor);
    }
    ::_exit(kProbeSound);
}

// Why `file` cannot be used, or nothing when it reads whole (or cannot be
// checked, which the open then reports).
std::optional<std::string> damageOf(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec) || std::filesystem::file_size(file, ec) == 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) probeChild(file);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    if (WIFSIGNALED(status))
        return std::string("reading it failed with signal ") + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status)) return std::nullopt;
    switch (WEXITSTATUS(status)) {
    case kProbeShort: return std::string("shorter than the pages it uses");
    case kProbeDamaged: return std::string("a page does not read");
    default: return std::nullopt;
    }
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

    // Keep a damaged file for inspection and start with an empty store.
    auto setAside = [&](const std::string& reason) {
        if (!pf::file::setAside(file, "key-value store", reason + "; starting empty")) return false;
        std::filesystem::remove(file.string() + kLockSuffix, ec);
        return true;
    };
    // The file is checked before this process maps it: a damaged page would
    // otherwise crash every launch from here on. One that cannot be moved
    // out of the way is not opened at all.
    if (auto damage = damageOf(file); damage && !setAside(*damage)) return nullptr;
    int error = 0;
    auto environment = open(file, error);
    if (!environment && isDamage(error) && pf::file::exists(file)) {
        setAside(mdb_strerror(error));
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
