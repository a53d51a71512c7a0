/*
 * Forwards typed reads and writes to a key-value store, with each read carrying the default to use
 * when there is no value. Types map one to one onto the store's entries, except the word-size
 * integer, which is narrowed to the 32-bit entry. The shared pool wraps the default store and
 * named pools wrap a store looked up by identifier. The pool holds no values itself, so pools over
 * one store see the same settings.
 */
#include "AppFrame/KVPool/DXKVPool.h"

#include <algorithm>
#include <limits>

namespace {

// Where long has 64 bits, a bare cast would keep only the low 32 bits and turn 4294967297 into 1.
// Clamping gives 2147483647 instead.
std::int32_t clampToInt32(long value) {
    return static_cast<std::int32_t>(std::clamp<long>(value, std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void DXKVPool::install() {
    KVStore::initialize();
}

DXKVPool& DXKVPool::shared() {
    // Built on the first call, which the language makes safe across threads. The store fetched at
    // that moment is kept for the life of the process, so install has to come first.
    static DXKVPool pool(Token{}, KVStore::defaultStore());
    return pool;
}

std::shared_ptr<DXKVPool> DXKVPool::poolWithName(const std::string& name) {
    // make_shared needs a public constructor. The private Token type keeps outside code from
    // naming the argument that this constructor asks for.
    return std::make_shared<DXKVPool>(Token{}, KVStore::storeWithID(name));
}

bool DXKVPool::contains(const std::string& key) const { return store_->contains(key); }

void DXKVPool::setBool(bool value, const std::string& key) { store_->setBool(value, key); }
bool DXKVPool::boolForKey(const std::string& key, bool defaultValue) const {
    return store_->getBool(key, defaultValue);
}
void DXKVPool::setInt32(std::int32_t value, const std::string& key) { store_->setInt32(value, key); }
std::int32_t DXKVPool::int32ForKey(const std::string& key, std::int32_t defaultValue) const {
    return store_->getInt32(key, defaultValue);
}
// Passed on at full width, so this pair suits values that can outgrow 32 bits, such as times in
// seconds.
void DXKVPool::setInt64(std::int64_t value, const std::string& key) { store_->setInt64(value, key); }
std::int64_t DXKVPool::int64ForKey(const std::string& key, std::int64_t defaultValue) const {
    return store_->getInt64(key, defaultValue);
}
void DXKVPool::setUInt32(std::uint32_t value, const std::string& key) { store_->setUInt32(value, key); }
std::uint32_t DXKVPool::uint32ForKey(const std::string& key, std::uint32_t defaultValue) const {
    return store_->getUInt32(key, defaultValue);
}
void DXKVPool::setUInt64(std::uint64_t value, const std::string& key) { store_->setUInt64(value, key); }
std::uint64_t DXKVPool::uint64ForKey(const std::string& key, std::uint64_t defaultValue) const {
    return store_->getUInt64(key, defaultValue);
}
// Shares its entry type with setInt32, so either getter can read the key. A value of 3000000000 is
// stored as 2147483647.
void DXKVPool::setInt(long value, const std::string& key) { store_->setInt32(clampToInt32(value), key); }
// The default is clamped as well: for a missing key, a default of 3000000000 comes back as
// 2147483647, not as the number the caller passed.
long DXKVPool::intForKey(const std::string& key, long defaultValue) const {
    return store_->getInt32(key, clampToInt32(defaultValue));
}
void DXKVPool::setFloat(float value, const std::string& key) { store_->setFloat(value, key); }
float DXKVPool::floatForKey(const std::string& key, float defaultValue) const {
    return store_->getFloat(key, defaultValue);
}
void DXKVPool::setDouble(double value, const std::string& key) { store_->setDouble(value, key); }
double DXKVPool::doubleForKey(const std::string& key, double defaultValue) const {
    return store_->getDouble(key, defaultValue);
}
void DXKVPool::setString(const std::string& value, const std::string& key) { store_->setString(value, key); }
std::string DXKVPool::stringForKey(const std::string& key, const std::string& defaultValue) const {
    return store_->getString(key, defaultValue);
}
void DXKVPool::setDate(pf::Date value, const std::string& key) { store_->setDate(value, key); }
pf::Date DXKVPool::dateForKey(const std::string& key, pf::Date defaultValue) const {
    return store_->getDate(key, defaultValue);
}
void DXKVPool::setData(const pf::Data& value, const std::string& key) { store_->setData(value, key); }
pf::Data DXKVPool::dataForKey(const std::string& key, const pf::Data& defaultValue) const {
    return store_->getData(key, defaultValue);
}
