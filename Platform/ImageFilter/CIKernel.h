#pragma once
// Custom kernels of the image-filter framework. On the phone a kernel is a
// per-pixel program compiled into a library; here each kernel is a C++
// function over whole pixel matrices, registered under its function name by
// the code that owns it. A compiled kernel library is stood in for by a
// resource listing the function names it exports, one per line; a kernel is
// made only when its library lists it and its function is registered, so a
// missing or damaged library resource behaves as on the phone.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"
#include "Platform/ImageFilter/CIImage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {

class CIKernel;
using CIKernelPtr = std::shared_ptr<const CIKernel>;

inline constexpr const char* kCIKernelErrorDomain = "CIKernelErrorDomain";

class CIKernel {
public:
    using Function = std::function<CIImagePtr(const Rect& extent, const std::vector<FilterValue>& arguments)>;

    static void registerFunction(const std::string& name, Function function);
    static bool isRegistered(const std::string& name);

    // The kernel named functionName in a compiled library's bytes; nothing
    // and an error when the library does not export it.
    static CIKernelPtr kernelWithFunctionName(const std::string& functionName, const Data& libraryData,
                                              std::optional<Error>* error = nullptr);
    // The kernels declared in kernel-language source ("kernel vec4 name(…)"),
    // in source order; those without a registered function are left out.
    static std::vector<CIKernelPtr> kernelsWithString(const std::string& source);

    const std::string& name() const { return name_; }
    // Runs the kernel over extent; nothing when it fails.
    CIImagePtr apply(const Rect& extent, const std::vector<FilterValue>& arguments) const;

    CIKernel(std::string name, Function function) : name_(std::move(name)), function_(std::move(function)) {}

private:
    std::string name_;
    Function function_;
};

}  // namespace pf
