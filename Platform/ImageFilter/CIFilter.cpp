/*
 * Resolves filter names to new filter objects and gives filters typed access to their inputs.
 * Names go first to a process-wide, mutex-guarded table of factories and then to
 * makeBuiltinFilter. Inputs sit in a per-object map of variants; the typed readers go through
 * valueForKey and treat an absent key and a value of another type alike.
 */
#include "Platform/ImageFilter/CIFilter.h"

#include "Platform/ImageFilter/BuiltinFilters.h"

#include <map>
#include <mutex>

namespace pf {

namespace {

struct ClassRegistry {
    std::mutex mutex;
    std::map<std::string, CIFilter::Factory> factories;
};

ClassRegistry& classRegistry() {
    static ClassRegistry registry;
    return registry;
}

}  // namespace

std::optional<double> filterNumber(const FilterValue& value) {
    if (auto d = std::get_if<double>(&value)) return *d;
    return std::nullopt;
}

CIImagePtr filterImage(const FilterValue& value) {
    if (auto i = std::get_if<CIImagePtr>(&value)) return *i;
    return nullptr;
}

CIFilterPtr CIFilter::filterWithName(const std::string& name) {
    // Asking the registered classes first lets an app class take over a built-in's name; a factory
    // that returns null also falls through to the built-in.
    if (auto f = makeRegisteredClass(name)) return f;
    return makeBuiltinFilter(name);
}

void CIFilter::registerFilterClass(const std::string& className, Factory factory) {
    auto& r = classRegistry();
    std::lock_guard lock(r.mutex);
    r.factories[className] = std::move(factory);
}

CIFilterPtr CIFilter::makeRegisteredClass(const std::string& className) {
    // The factory is copied under the lock and run after its release, so one that itself makes or
    // registers filters does not block on this non-recursive mutex.
    Factory factory;
    {
        auto& r = classRegistry();
        std::lock_guard lock(r.mutex);
        auto it = r.factories.find(className);
        if (it == r.factories.end()) return nullptr;
        factory = it->second;
    }
    return factory();
}

bool CIFilter::isBuiltinFilterName(const std::string& name) { return makeBuiltinFilter(name) != nullptr; }

void CIFilter::setValue(const FilterValue& value, const std::string& key) { inputs_[key] = value; }

FilterValue CIFilter::valueForKey(const std::string& key) const {
    auto it = inputs_.find(key);
    return it == inputs_.end() ? FilterValue{} : it->second;
}

CIImagePtr CIFilter::imageInput(const std::string& key) const { return filterImage(valueForKey(key)); }

double CIFilter::numberInput(const std::string& key, double fallback) const {
    return filterNumber(valueForKey(key)).value_or(fallback);
}

std::optional<CIVector> CIFilter::vectorInput(const std::string& key) const {
    auto v = valueForKey(key);
    if (auto vec = std::get_if<CIVector>(&v)) return *vec;
    return std::nullopt;
}

}  // namespace pf
