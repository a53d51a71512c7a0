#pragma once
// The app's typed store for small persistent settings. Every module reads
// and writes its settings through the one shared pool; each key, its type and
// its default belong to the module that reads it. Setters write through at
// once; getters give the stored value or the given default. Safe to use from
// any thread.

#include "AppFrame/KVPool/KVStore.h"
#include "Platform/Foundation/Value.h"

#include <cstdint>
#include <memory>
#include <string>

class DXKVPool {
    struct Token {
        explicit Token() = default;
    };

public:
    // Opens the settings store; the launch set-up calls it once, on the main
    // thread, before anything reads a setting.
    static void install();
    // The pool every module uses.
    static DXKVPool& shared();
    // A new pool over the store with that identifier (one store per
    // identifier, shared by all its pools).
    static std::shared_ptr<DXKVPool> poolWithName(const std::string& name);

    DXKVPool(Token, std::shared_ptr<KVStore> store) : store_(std::move(store)) {}
    DXKVPool(const DXKVPool&) = delete;
    DXKVPool& operator=(const DXKVPool&) = delete;

    // True when the key holds an entry of any type.
    bool contains(const std::string& key) const;

    void setBool(bool value, const std::string& key);
    bool boolForKey(const std::string& key, bool defaultValue) const;
    void setInt32(std::int32_t value, const std::string& key);
    std::int32_t int32ForKey(const std::string& key, std::int32_t defaultValue) const;
    void setInt64(std::int64_t value, const std::string& key);
    std::int64_t int64ForKey(const std::string& key, std::int64_t defaultValue) const;
    void setUInt32(std::uint32_t value, const std::string& key);
    std::uint32_t uint32ForKey(const std::string& key, std::uint32_t defaultValue) const;
    void setUInt64(std::uint64_t value, const std::string& key);
    std::uint64_t uint64ForKey(const std::string& key, std::uint64_t defaultValue) const;
    // The word-size integer is kept as a 32-bit signed entry (the one that
    // setInt32 writes); values beyond that range are clamped to it.
    void setInt(long value, const std::string& key);
    long intForKey(const std::string& key, long defaultValue) const;
    void setFloat(float value, const std::string& key);
    float floatForKey(const std::string& key, float defaultValue) const;
    void setDouble(double value, const std::string& key);
    double doubleForKey(const std::string& key, double defaultValue) const;
    void setString(const std::string& value, const std::string& key);
    std::string stringForKey(const std::string& key, const std::string& defaultValue) const;
    void setDate(pf::Date value, const std::string& key);
    pf::Date dateForKey(const std::string& key, pf::Date defaultValue) const;
    void setData(const pf::Data& value, const std::string& key);
    pf::Data dataForKey(const std::string& key, const pf::Data& defaultValue) const;

private:
    std::shared_ptr<KVStore> store_;
};
