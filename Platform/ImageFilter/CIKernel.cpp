/*
 * Keeps C++ functions in a process-wide table by name and wraps them as kernels. A function has to
 * be registered before a kernel is made from it, either by name against a library's list or from
 * declarations found in source text. Each kernel holds its own copy of the function, so
 * registering another under the same name later leaves existing kernels as they were.
 */
#include "Platform/ImageFilter/CIKernel.h"

#include "Platform/Foundation/Console.h"

#include <map>
#include <mutex>
#include <regex>
#include <sstream>

namespace pf {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, CIKernel::Function> functions;
};

Registry& registry() {
    static Registry r;
    return r;
}

// Returns a copy so the lock is not held while a kernel is built or run.
std::optional<CIKernel::Function> lookup(const std::string& name) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.functions.find(name);
    if (it == r.functions.end()) return std::nullopt;
    return it->second;
}

// Only trailing blanks and carriage returns are stripped and the whole line must match, so a name
// with leading spaces is not found; lines starting with # are skipped.
bool libraryExports(const Data& library, const std::string& name) {
    std::string text(library.bytes.begin(), library.bytes.end());
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (!line.empty() && line[0] != '#' && line == name) return true;
    }
    return false;
}

}  // namespace

void CIKernel::registerFunction(const std::string& name, Function function) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.functions[name] = std::move(function);
}

bool CIKernel::isRegistered(const std::string& name) { return lookup(name).has_value(); }

CIKernelPtr CIKernel::kernelWithFunctionName(const std::string& functionName, const Data& libraryData,
                                             std::optional<Error>* error) {
    auto fail = [&](const std::string& why) -> CIKernelPtr {
        if (error) *error = Error::make(kCIKernelErrorDomain, 6, why);
        return nullptr;
    };
    if (libraryData.bytes.empty()) return fail("Cannot initialize kernel with an empty library.");
    if (!libraryExports(libraryData, functionName)) return fail("Function '" + functionName + "' does not exist.");
    auto fn = lookup(functionName);
    if (!fn) return fail("Function '" + functionName + "' has no implementation.");
    return std::make_shared<const CIKernel>(functionName, *fn);
}

std::vector<CIKernelPtr> CIKernel::kernelsWithString(const std::string& source) {
    std::vector<CIKernelPtr> out;
    // In "kernel vec4 tint(" the group captures tint; the return type has to be a single word.
    static const std::regex decl(R"(kernel\s+\w+\s+(\w+)\s*\()");
    for (auto it = std::sregex_iterator(source.begin(), source.end(), decl); it != std::sregex_iterator(); ++it) {
        std::string name = (*it)[1];
        if (auto fn = lookup(name)) out.push_back(std::make_shared<const CIKernel>(name, *fn));
    }
    return out;
}

CIImagePtr CIKernel::apply(const Rect& extent, const std::vector<FilterValue>& arguments) const {
    // An empty function throws std::bad_function_call when called, so it ends here as a null image
    // too.
    try {
        return function_(extent, arguments);
    } catch (const std::exception& e) {
        consoleLine("kernel " + name_ + " failed: " + e.what());
        return nullptr;
    }
}

}  // namespace pf
