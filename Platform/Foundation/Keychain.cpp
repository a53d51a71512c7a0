#include "Platform/Foundation/Keychain.h"

#include "Platform/Foundation/Console.h"

#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/Plist.h"
#include "Platform/Foundation/Sandbox.h"

#include <mutex>
#include <sys/stat.h>

namespace pf {

namespace {

// Items are readable and writable by the owner only.
constexpr unsigned kItemFileMode = 0600;
constexpr unsigned kFolderMode = 0700;

// One lock for every keychain in the process: all share one file.
std::mutex& keychainMutex() {
    static std::mutex m;
    return m;
}

std::filesystem::path keychainFile() {
    auto dir = Sandbox::shared().library() / "Keychains";
    if (!file::exists(dir)) {
        file::createDirectories(dir);
        ::chmod(dir.c_str(), kFolderMode);
    }
    return dir / "keychain.plist";
}

// The file holds { service: { key: text } }. A missing file reads as empty;
// a damaged one is moved aside first, so the next write cannot replace the
// items it may still hold (the device identifier, document PINs).
Dictionary load(const std::filesystem::path& path) {
    if (!file::exists(path)) return {};
    auto v = plist::readFile(path);
    if (!v || !v->isDictionary()) {
        file::setAside(path, "keychain", v ? "not a dictionary" : "not a property list");
        return {};
    }
    return v->asDictionary();
}

bool save(const std::filesystem::path& path, const Dictionary& all) {
    // On a nearly full disk the write is refused before the file is touched.
    if (!file::hasRoomToWrite(path)) {
        consoleLine("keychain write refused: the disk is almost full");
        return false;
    }
    return file::writeAtomically(path, plist::toXml(Value(all)), kItemFileMode);
}

}  // namespace

std::optional<std::string> Keychain::stringForKey(const std::string& key) const {
    std::lock_guard lock(keychainMutex());
    Value all(load(keychainFile()));
    const Value& item = all[service_][key];
    if (!item.isString()) return std::nullopt;
    return item.asString();
}

bool Keychain::setString(const std::string& value, const std::string& key) {
    std::lock_guard lock(keychainMutex());
    auto path = keychainFile();
    Dictionary all = load(path);
    all[service_].mutableDictionary()[key] = Value(value);
    return save(path, all);
}

bool Keychain::removeItem(const std::string& key) {
    std::lock_guard lock(keychainMutex());
    auto path = keychainFile();
    Dictionary all = load(path);
    auto it = all.find(service_);
    if (it == all.end() || !it->second.contains(key)) return false;
    it->second.erase(key);
    if (it->second.size() == 0) all.erase(it);
    return save(path, all);
}

}  // namespace pf
