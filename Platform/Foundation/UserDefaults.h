#pragma once
// User defaults: the standard store and named suites, each a property-list
// file "<root>/Library/Preferences/<suite>.plist", written through at every
// change. App-group suites ("group.…") live in that group's container under
// Library/Preferences instead, so the widget and the app share them.

#include "Platform/Foundation/Value.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pf {

class UserDefaults {
public:
    static UserDefaults& standard();  // suite "quillstack.app.zaza" (bundle id)
    static std::shared_ptr<UserDefaults> suite(const std::string& suiteName);

    Value objectForKey(const std::string& key) const;  // null when absent
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    void setObject(const Value& value, const std::string& key);  // a null value removes
    void setInteger(std::int64_t v, const std::string& key) { setObject(Value(v), key); }
    void setBool(bool v, const std::string& key) { setObject(Value(v), key); }
    void setDouble(double v, const std::string& key) { setObject(Value(v), key); }
    void setString(const std::string& v, const std::string& key) { setObject(Value(v), key); }
    void removeObjectForKey(const std::string& key);
    Dictionary dictionaryRepresentation() const;
    bool synchronize();  // reload from disk

    const std::filesystem::path& filePath() const { return path_; }
    explicit UserDefaults(std::filesystem::path file);

    // Forget cached suites (tests switching sandbox roots).
    static void resetAll();

private:
    void persist();
    mutable std::mutex mutex_;
    std::filesystem::path path_;
    Dictionary values_;
};

}  // namespace pf
