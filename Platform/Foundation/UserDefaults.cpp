#include "Platform/Foundation/UserDefaults.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/Plist.h"
#include "Platform/Foundation/Sandbox.h"

#include <map>
#include <vector>

namespace pf {

namespace {

// Used when the bundle reports no identifier.
constexpr const char* kFallbackSuite = "quillstack.app.zaza";

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<UserDefaults>> suites;
    // Stores dropped by resetAll() stay alive: callers may still hold a
    // reference from standard().
    std::vector<std::shared_ptr<UserDefaults>> retired;
};

Registry& registry() {
    static Registry* r = new Registry();
    return *r;
}

// A suite name becomes one file name; path separators cannot climb out of
// the preferences folder.
std::string fileNameForSuite(const std::string& suite) {
    std::string name = suite.empty() ? std::string("_") : suite;
    for (auto& c : name) {
        if (c == '/' || c == '\0') c = '_';
    }
    if (name == "." || name == "..") name = "_";
    return name + ".plist";
}

std::filesystem::path pathForSuite(const std::string& suite) {
    auto& sandbox = Sandbox::shared();
    if (suite.rfind("group.", 0) == 0) {
        auto dir = sandbox.appGroupContainer(suite) / "Library" / "Preferences";
        file::createDirectories(dir);
        return dir / fileNameForSuite(suite);
    }
    return sandbox.preferences() / fileNameForSuite(suite);
}

std::string standardSuiteName() {
    const auto& id = Bundle::main().bundleIdentifier();
    return id && !id->empty() ? *id : std::string(kFallbackSuite);
}

Dictionary loadDictionary(const std::filesystem::path& path, bool* damaged = nullptr) {
    if (damaged) *damaged = false;
    if (!file::exists(path)) return {};
    auto v = plist::readFile(path);
    if (!v || !v->isDictionary()) {
        if (damaged) *damaged = true;
        return {};
    }
    return v->asDictionary();
}

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : path_(std::move(file)) {
    bool damaged = false;
    values_ = loadDictionary(path_, &damaged);
    // The damaged file is kept aside, so the first change does not replace
    // it with a nearly empty one.
    if (damaged) file::setAside(path_, "user defaults", "unreadable, starting empty");
}

UserDefaults& UserDefaults::standard() { return *suite(standardSuiteName()); }

std::shared_ptr<UserDefaults> UserDefaults::suite(const std::string& suiteName) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.suites.find(suiteName);
    if (it != r.suites.end()) return it->second;
    auto defaults = std::make_shared<UserDefaults>(pathForSuite(suiteName));
    r.suites.emplace(suiteName, defaults);
    return defaults;
}

void UserDefaults::resetAll() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto& [name, d] : r.suites) r.retired.push_back(std::move(d));
    r.suites.clear();
}

Value UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? Value() : it->second;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    Value v = objectForKey(key);
    // Numbers read as their text, as the platform's string getter does.
    if (v.isString() || v.isInteger() || v.isReal()) return v.asString();
    return std::nullopt;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const { return objectForKey(key).asInt(0); }
double UserDefaults::doubleForKey(const std::string& key) const { return objectForKey(key).asDouble(0); }
bool UserDefaults::boolForKey(const std::string& key) const { return objectForKey(key).asBool(false); }

void UserDefaults::setObject(const Value& value, const std::string& key) {
    std::lock_guard lock(mutex_);
    // On a nearly full disk a change is refused whole: neither the file nor
    // the values read back change.
    if (!file::hasRoomToWrite(path_)) {
        consoleLine("user defaults write refused: the disk is almost full");
        return;
    }
    if (value.isNull())
        values_.erase(key);
    else
        values_[key] = value;
    persist();
}

void UserDefaults::removeObjectForKey(const std::string& key) { setObject(Value(), key); }

Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    return values_;
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    bool damaged = false;
    Dictionary fresh = loadDictionary(path_, &damaged);
    if (damaged) return false;
    values_ = std::move(fresh);
    return true;
}

// Called with mutex_ held, so writes reach the file in the order of changes.
void UserDefaults::persist() {
    if (!plist::writeFile(path_, Value(values_)))
        consoleLine("user defaults write failed: " + path_.filename().string());
}

}  // namespace pf
