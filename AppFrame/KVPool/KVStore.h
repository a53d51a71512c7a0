#pragma once
// The memory-mapped key-value store under DXKVPool: typed entries under
// string keys, one LMDB file per store identifier at
// "<root>/Library/kvpool/<identifier>.mdb". Every write is committed at once,
// so values survive the process ending at any moment.
//
// Entry encoding: one type byte followed by the value's bytes (numbers in
// the machine's byte order, dates as the double seconds since 1970, texts as
// UTF-8 bytes, data as is). A getter that finds an entry of another type, or
// none, gives its default.
//
// The store follows the sandbox root: it opens its file on first use and
// opens the file of the new root when the root has changed (tests switch
// roots). The file is checked before it is mapped (its size against the
// last page in use, and a read of every entry in a child process, which a
// bus error cannot take down with the app). A damaged file is moved aside
// to "<file>.damaged" and the store starts empty; a store that cannot be opened at all answers every getter with
// its default and drops writes. Each such event prints one console line.

#include "Platform/Foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class LmdbEnvironment;

enum class KVEntryType : std::uint8_t {
    Bool = 1,
    Int32 = 2,
    Int64 = 3,
    UInt32 = 4,
    UInt64 = 5,
    Float = 6,
    Double = 7,
    String = 8,
    Date = 9,
    Data = 10,
};

class KVStore {
public:
    static constexpr const char* kDefaultIdentifier = "default";
    static constexpr const char* kFolderName = "kvpool";

    // Opens the default store in its folder under the sandbox root now.
    static void initialize();
    static std::shared_ptr<KVStore> defaultStore();
    // The one store of an identifier, shared by every caller.
    static std::shared_ptr<KVStore> storeWithID(const std::string& identifier);
    // "<root>/Library/kvpool" of the current sandbox root.
    static std::filesystem::path rootFolder();
    // The file name of an identifier: characters that could leave the folder
    // or hide the file are percent-encoded.
    static std::string fileNameFor(const std::string& identifier);

    // A store of the default identifier.
    KVStore() : KVStore(kDefaultIdentifier) {}
    explicit KVStore(std::string identifier) : identifier_(std::move(identifier)) {}
    KVStore(const KVStore&) = delete;
    KVStore& operator=(const KVStore&) = delete;

    const std::string& identifier() const { return identifier_; }
    std::filesystem::path filePath() const;

    bool contains(const std::string& key);

    // A write on a nearly full disk (pf::file::hasRoomToWrite) is refused
    // and logged; the stored value stays as it was.
    void setBool(bool value, const std::string& key);
    void setInt32(std::int32_t value, const std::string& key);
    void setInt64(std::int64_t value, const std::string& key);
    void setUInt32(std::uint32_t value, const std::string& key);
    void setUInt64(std::uint64_t value, const std::string& key);
    void setFloat(float value, const std::string& key);
    void setDouble(double value, const std::string& key);
    void setString(const std::string& value, const std::string& key);
    void setDate(pf::Date value, const std::string& key);
    void setData(const pf::Data& value, const std::string& key);

    bool getBool(const std::string& key, bool defaultValue);
    std::int32_t getInt32(const std::string& key, std::int32_t defaultValue);
    std::int64_t getInt64(const std::string& key, std::int64_t defaultValue);
    std::uint32_t getUInt32(const std::string& key, std::uint32_t defaultValue);
    std::uint64_t getUInt64(const std::string& key, std::uint64_t defaultValue);
    float getFloat(const std::string& key, float defaultValue);
    double getDouble(const std::string& key, double defaultValue);
    std::string getString(const std::string& key, const std::string& defaultValue);
    pf::Date getDate(const std::string& key, pf::Date defaultValue);
    pf::Data getData(const std::string& key, const pf::Data& defaultValue);

private:
    std::shared_ptr<LmdbEnvironment> environment();
    void put(const std::string& key, KVEntryType type, const void* bytes, std::size_t size);
    // The entry's value bytes when it holds `type`.
    std::optional<std::vector<std::uint8_t>> get(const std::string& key, KVEntryType type);
    template <class T>
    void putScalar(const std::string& key, KVEntryType type, T value);
    template <class T>
    T getScalar(const std::string& key, KVEntryType type, T defaultValue);

    std::string identifier_;
    std::mutex mutex_;
    std::filesystem::path openedFile_;
    std::shared_ptr<LmdbEnvironment> environment_;
};
