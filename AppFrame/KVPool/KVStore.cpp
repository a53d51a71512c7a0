/*
 * Typed values become tagged byte strings in an LMDB file here. The setters funnel into put and
 * the getters into get, and both start with environment(), which works out the current file and
 * yields the shared environment, or null when it could not be opened. Two locks are involved:
 * storesMutex() guards the process-wide map of stores, while mutex_ guards one store's opened file
 * and environment. The LMDB calls of put and get run after mutex_ is released, on a local shared
 * pointer. No setup call is required, since any access opens the file.
 */
#include "AppFrame/KVPool/KVStore.h"

#include "AppFrame/KVPool/LmdbEnvironment.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/Sandbox.h"

#include <cctype>
#include <cstring>
#include <map>

namespace {

constexpr const char* kFileExtension = ".mdb";

std::mutex& storesMutex() {
    static std::mutex m;
    return m;
}

// Holds strong references and nothing erases them, so a store lives until the process ends.
std::map<std::string, std::shared_ptr<KVStore>>& stores() {
    static std::map<std::string, std::shared_ptr<KVStore>> byIdentifier;
    return byIdentifier;
}

}  // namespace

void KVStore::initialize() {
    // The returned pointer is dropped; the open itself is the purpose, and a failure shows only on
    // the console.
    defaultStore()->environment();
}

std::shared_ptr<KVStore> KVStore::defaultStore() {
    return storeWithID(kDefaultIdentifier);
}

std::shared_ptr<KVStore> KVStore::storeWithID(const std::string& identifier) {
    std::lock_guard lock(storesMutex());
    // A new identifier gets a null pointer inserted, which the next line fills. Both steps need
    // the lock, or two callers could each make a store.
    auto& store = stores()[identifier];
    if (!store) store = std::make_shared<KVStore>(identifier);
    return store;
}

std::filesystem::path KVStore::rootFolder() {
    return pf::Sandbox::shared().root() / "Library" / kFolderName;
}

// "../../escape" becomes "%2E.%2F..%2Fescape.mdb": the leading dot and both slashes are encoded,
// later dots stay. '%' is not plain either, so "%2F" as an identifier cannot collide with "/".
std::string KVStore::fileNameFor(const std::string& identifier) {
    static const char* hex = "0123456789ABCDEF";
    std::string name;
    for (std::size_t i = 0; i < identifier.size(); ++i) {
        // isalnum is undefined for negative values, and a negative char shifted right would index
        // outside hex.
        const unsigned char c = static_cast<unsigned char>(identifier[i]);
        const bool plain = std::isalnum(c) || c == '_' || c == '-' || (c == '.' && i > 0);
        if (plain) {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 0x0F];
        }
    }
    return name + kFileExtension;
}

std::filesystem::path KVStore::filePath() const {
    return rootFolder() / fileNameFor(identifier_);
}

std::shared_ptr<LmdbEnvironment> KVStore::environment() {
    // Worked out anew on each call, which is how a changed sandbox root is noticed.
    const auto file = filePath();
    std::lock_guard lock(mutex_);
    // A failed open is not retried for the same file: one console line, then
    // defaults and dropped writes.
    if (file != openedFile_) {
        // Recorded before the open, so a null result is remembered as well. Only the latest path
        // is kept: after switching away and back, the file is requested again.
        openedFile_ = file;
        environment_ = LmdbEnvironment::shared(file);
    }
    return environment_;
}

void KVStore::put(const std::string& key, KVEntryType type, const void* bytes, std::size_t size) {
    auto env = environment();
    if (!env) return;
    // LMDB copies pages on every commit; on a nearly full disk the write is
    // refused before it starts, and the stored value stays as it was.
    if (!pf::file::hasRoomToWrite(env->file())) {
        pf::consoleLine("key-value store write refused for key \"" + key + "\": the disk is almost full");
        return;
    }
    // Int32 8 on a little-endian machine is stored as 02 08 00 00 00: the type, then four value
    // bytes.
    std::vector<std::uint8_t> entry(1 + size);
    entry[0] = static_cast<std::uint8_t>(type);
    // An empty value may come with a null pointer, which memcpy must not get. The entry is then
    // the type byte alone, still distinct from an absent key.
    if (size) std::memcpy(entry.data() + 1, bytes, size);
    // Callers get no result; a failure, such as LMDB refusing an empty key, ends as a console
    // line.
    if (int rc = env->put(key, entry)) {
        pf::consoleLine("key-value store write failed for key \"" + key + "\": " + mdb_strerror(rc));
    }
}

std::optional<std::vector<std::uint8_t>> KVStore::get(const std::string& key, KVEntryType type) {
    auto env = environment();
    if (!env) return std::nullopt;
    auto entry = env->get(key);
    // The emptiness test must come before the type byte is read.
    if (!entry || entry->empty() || (*entry)[0] != static_cast<std::uint8_t>(type)) return std::nullopt;
    return std::vector<std::uint8_t>(entry->begin() + 1, entry->end());
}

// Ignores the type byte, so this can be true while a getter of another type still gives its
// default.
bool KVStore::contains(const std::string& key) {
    auto env = environment();
    return env && env->get(key).has_value();
}

template <class T>
void KVStore::putScalar(const std::string& key, KVEntryType type, T value) {
    put(key, type, &value, sizeof value);
}

// T must have the size that putScalar wrote; an entry of any other length gives the default
// instead of a partial copy.
template <class T>
T KVStore::getScalar(const std::string& key, KVEntryType type, T defaultValue) {
    auto bytes = get(key, type);
    if (!bytes || bytes->size() != sizeof(T)) return defaultValue;
    T value;
    std::memcpy(&value, bytes->data(), sizeof value);
    return value;
}

void KVStore::setBool(bool value, const std::string& key) {
    // The explicit type matters: 1 : 0 is an int, which would store four bytes and fail the
    // one-byte size check in getBool.
    putScalar<std::uint8_t>(key, KVEntryType::Bool, value ? 1 : 0);
}
void KVStore::setInt32(std::int32_t value, const std::string& key) { putScalar(key, KVEntryType::Int32, value); }
void KVStore::setInt64(std::int64_t value, const std::string& key) { putScalar(key, KVEntryType::Int64, value); }
void KVStore::setUInt32(std::uint32_t value, const std::string& key) { putScalar(key, KVEntryType::UInt32, value); }
void KVStore::setUInt64(std::uint64_t value, const std::string& key) { putScalar(key, KVEntryType::UInt64, value); }
void KVStore::setFloat(float value, const std::string& key) { putScalar(key, KVEntryType::Float, value); }
void KVStore::setDouble(double value, const std::string& key) { putScalar(key, KVEntryType::Double, value); }
void KVStore::setString(const std::string& value, const std::string& key) {
    // The length comes from size(), so zero bytes inside the text survive and no terminator is
    // stored.
    put(key, KVEntryType::String, value.data(), value.size());
}
void KVStore::setDate(pf::Date value, const std::string& key) {
    // Eight bytes like a double, but under the Date type, so getDouble on this key gives its
    // default.
    putScalar(key, KVEntryType::Date, value.secondsSince1970);
}
void KVStore::setData(const pf::Data& value, const std::string& key) {
    put(key, KVEntryType::Data, value.bytes.data(), value.bytes.size());
}

bool KVStore::getBool(const std::string& key, bool defaultValue) {
    const std::uint8_t fallback = defaultValue ? 1 : 0;
    return getScalar<std::uint8_t>(key, KVEntryType::Bool, fallback) != 0;
}
std::int32_t KVStore::getInt32(const std::string& key, std::int32_t defaultValue) {
    return getScalar(key, KVEntryType::Int32, defaultValue);
}
std::int64_t KVStore::getInt64(const std::string& key, std::int64_t defaultValue) {
    return getScalar(key, KVEntryType::Int64, defaultValue);
}
std::uint32_t KVStore::getUInt32(const std::string& key, std::uint32_t defaultValue) {
    return getScalar(key, KVEntryType::UInt32, defaultValue);
}
std::uint64_t KVStore::getUInt64(const std::string& key, std::uint64_t defaultValue) {
    return getScalar(key, KVEntryType::UInt64, defaultValue);
}
float KVStore::getFloat(const std::string& key, float defaultValue) {
    return getScalar(key, KVEntryType::Float, defaultValue);
}
double KVStore::getDouble(const std::string& key, double defaultValue) {
    return getScalar(key, KVEntryType::Double, defaultValue);
}
std::string KVStore::getString(const std::string& key, const std::string& defaultValue) {
    auto bytes = get(key, KVEntryType::String);
    if (!bytes) return defaultValue;
    return std::string(bytes->begin(), bytes->end());
}
pf::Date KVStore::getDate(const std::string& key, pf::Date defaultValue) {
    return pf::Date{getScalar(key, KVEntryType::Date, defaultValue.secondsSince1970)};
}
pf::Data KVStore::getData(const std::string& key, const pf::Data& defaultValue) {
    auto bytes = get(key, KVEntryType::Data);
    if (!bytes) return defaultValue;
    return pf::Data{std::move(*bytes)};
}
