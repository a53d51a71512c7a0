/*
 * Exposes the engine's kernels as image filters that take their inputs by string key and build a
 * result when outputImage is called. The setters only store values; outputImage checks what it
 * needs, applies a kernel over the input image's extent, and gives null when an input or the
 * kernel is missing. Kernels looked up by name share one cached, mutex-guarded copy of the library
 * bytes, while the enhance kernel is made once from source text. Kernel functions have to be
 * registered before a kernel is made, so both routes trigger that registration themselves. The
 * sketch filter uses no engine kernel and chains framework filters instead.
 */
#include "DXPhotoEngine/Kernels/DXCustomFilters.h"

#include "DXPhotoEngine/Kernels/DXEngineKernels.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/FileUtil.h"

#include <mutex>

namespace {

constexpr const char* kLibraryName = "default";
constexpr const char* kLibraryExtension = "metallib";
constexpr const char* kEnhanceSourceName = "enhance_filter";
constexpr const char* kEnhanceSourceExtension = "cikernel";

// The flag is kept apart from the data so that a failed read is remembered too: loaded with no
// data means the library was looked for and not found, and later calls do not go to the disk
// again. The mutex guards both fields.
struct LibraryState {
    std::mutex mutex;
    bool loaded = false;
    std::optional<pf::Data> data;
};

LibraryState& libraryState() {
    // A function-local static is built on the first call, and the language makes that first call
    // thread-safe.
    static LibraryState state;
    return state;
}

// A missing resource and an unreadable file both end as nothing, so callers cannot tell the two
// apart.
std::optional<pf::Data> readLibrary() {
    auto path = pf::Bundle::main().pathForResource(kLibraryName, kLibraryExtension);
    if (!path) return std::nullopt;
    auto bytes = pf::file::readBytes(*path);
    if (!bytes) return std::nullopt;
    return pf::Data{std::move(*bytes)};
}

// A kernel made at construction, or none when the library lacks it.
pf::CIKernelPtr heldKernel(const std::string& name) {
    // The lookup happens once, in the filter's constructor. A filter built while the library is
    // missing keeps its null kernel after a reload, so a new filter has to be made to pick the
    // library up.
    if (!DXMetalLibData::libraryData()) return nullptr;
    return loadMetalKernel(name);
}

std::optional<long> integerValue(const pf::FilterValue& v) {
    // The cast cuts toward zero: 127.9 becomes 127 and -0.5 becomes 0. A value that yields no
    // number gives nothing, and the caller decides what that means.
    if (auto d = pf::filterNumber(v)) return long(*d);
    return std::nullopt;
}

}  // namespace

void DXRegisterEngineFilters() {
    static std::once_flag once;
    // Concurrent first callers wait here until the whole list is registered, so none of them sees
    // half of it.
    std::call_once(once, [] {
        DXRegisterEngineKernels();
        // The lambdas are only stored here. A filter object, and with it the kernel lookup in its
        // constructor, comes into being when the class is asked for by name.
        pf::CIFilter::registerFilterClass("DXBetweenFilter", [] { return std::make_shared<DXBetweenFilter>(); });
        pf::CIFilter::registerFilterClass("DXDilationFilter", [] { return std::make_shared<DXDilationFilter>(); });
        pf::CIFilter::registerFilterClass("DXThredsholdFilter", [] { return std::make_shared<DXThredsholdFilter>(); });
        pf::CIFilter::registerFilterClass("DXGrayColorDetect", [] { return std::make_shared<DXGrayColorDetect>(); });
        pf::CIFilter::registerFilterClass("DXHsvValueBlendFilter",
                                          [] { return std::make_shared<DXHsvValueBlendFilter>(); });
        pf::CIFilter::registerFilterClass("DXEnhanceFilter", [] { return std::make_shared<DXEnhanceFilter>(); });
        pf::CIFilter::registerFilterClass("DXSketchFilter", [] { return std::make_shared<DXSketchFilter>(); });
    });
}

const std::optional<pf::Data>& DXMetalLibData::libraryData() {
    // loadMetalKernel passes through here, so the functions are registered before a kernel is
    // looked up by name. The call comes before the lock because it needs none of the guarded
    // state.
    DXRegisterEngineKernels();
    auto& s = libraryState();
    std::lock_guard lock(s.mutex);
    if (!s.loaded) {
        s.data = readLibrary();
        // Set after a failed read as well, which keeps a missing library from being searched for
        // at each lookup.
        s.loaded = true;
    }
    return s.data;
}

// Only forgets the cached state; the resource is read at the next libraryData call.
void DXMetalLibData::reloadForTesting() {
    auto& s = libraryState();
    std::lock_guard lock(s.mutex);
    s.loaded = false;
    s.data.reset();
}

pf::CIKernelPtr loadMetalKernel(const std::string& functionName, std::optional<pf::Error>* error) {
    const auto& data = DXMetalLibData::libraryData();
    if (!data) {
        // The error pointer is optional, so it is tested before writing. With a library present it
        // is handed on, and kernelWithFunctionName reports through it.
        if (error) *error = pf::Error::make(pf::kCIKernelErrorDomain, 6, "The kernel library is missing.");
        return nullptr;
    }
    return pf::CIKernel::kernelWithFunctionName(functionName, *data, error);
}

pf::CIFilterPtr DXFilterConstructor::filterWithName(const std::string& name) {
    // Registering on demand lets callers ask for a filter by name without an earlier set-up call.
    DXRegisterEngineFilters();
    return pf::CIFilter::makeRegisteredClass(name);
}

// --- DXBetweenFilter --------------------------------------------------------

DXBetweenFilter::DXBetweenFilter() : CIFilter("DXBetweenFilter"), kernel(heldKernel("dx_between")) {}

// A bound given a value that is not a number falls back to its default, 0 or 1. This differs from
// the radius in DXDilationFilter, which keeps its previous value in that case.
void DXBetweenFilter::setValue(const pf::FilterValue& value, const std::string& key) {
    if (key == "inputMinimum") minimum = integerValue(value).value_or(0);
    else if (key == "inputMaximum") maximum = integerValue(value).value_or(1);
    else if (key == pf::kCIInputImageKey) inputImage = pf::filterImage(value);
    else CIFilter::setValue(value, key);
}

pf::CIImagePtr DXBetweenFilter::outputImage() const {
    // The kernels work on a pixel matrix of the extent's size, so an infinite image has to be
    // refused before apply.
    if (!inputImage || !kernel || inputImage->isInfinite()) return nullptr;
    // The kernel reads its arguments by position: image, lower bound, upper bound. The bounds
    // travel as grey levels on the 0..255 scale, not as fractions like the thresholds of the other
    // filters.
    return kernel->apply(inputImage->extent(), {inputImage, double(minimum), double(maximum)});
}

// --- DXDilationFilter ---------------------------------------------------------

DXDilationFilter::DXDilationFilter() : CIFilter("DXDilationFilter"), kernel(heldKernel("dx_dilation")) {}

void DXDilationFilter::setValue(const pf::FilterValue& value, const std::string& key) {
    if (key == "inputRadius") {
        if (auto r = integerValue(value)) radius = *r;
    } else if (key == pf::kCIInputImageKey) {
        inputImage = pf::filterImage(value);
    } else {
        CIFilter::setValue(value, key);
    }
}

pf::CIImagePtr DXDilationFilter::outputImage() const {
    if (!inputImage || !kernel || inputImage->isInfinite()) return nullptr;
    // A radius of 0, the default, or below yields an unchanged copy of the image.
    return kernel->apply(inputImage->extent(), {inputImage, double(radius)});
}

// --- DXThredsholdFilter ----------------------------------------------------------

DXThredsholdFilter::DXThredsholdFilter() : CIFilter("DXThredsholdFilter") {}

// The match is exact and case-sensitive. An unknown type gives nothing, which outputImage turns
// into a null image.
std::optional<std::string> DXThredsholdFilter::kernelNameForType(const std::string& type) {
    if (type == "BrightnessBinary") return "dx_threshold_brightness_binary";
    if (type == "TrunkInvert") return "dx_threshold_trunk_invert";
    if (type == "SaturationBinary") return "dx_threshold_saturation_binary";
    return std::nullopt;
}

void DXThredsholdFilter::setValue(const pf::FilterValue& value, const std::string& key) {
    if (key == "inputType") {
        // Only a value holding a string is taken; another kind of value leaves the current type as
        // it was.
        if (auto s = std::get_if<std::string>(&value)) inputType = *s;
    } else if (key == "inputThreshold") {
        if (auto d = pf::filterNumber(value)) inputThreshold = float(*d);
    } else if (key == pf::kCIInputImageKey) {
        inputImage = pf::filterImage(value);
    } else {
        CIFilter::setValue(value, key);
    }
}

pf::CIImagePtr DXThredsholdFilter::outputImage() const {
    if (!inputImage || inputImage->isInfinite()) return nullptr;
    auto name = kernelNameForType(inputType);
    if (!name) return nullptr;
    std::optional<pf::Error> error;
    // The kernel depends on inputType, which may change between two outputs, so it is looked up
    // here and not held from construction.
    auto kernel = loadMetalKernel(*name, &error);
    if (!kernel) {
        // The error may still be empty when no kernel came back, hence the fallback to an empty
        // text.
        pf::consoleLine("create kernel error: " + (error ? error->localizedDescription() : std::string()));
        return nullptr;
    }
    return kernel->apply(inputImage->extent(), {inputImage, double(inputThreshold)});
}

// --- DXGrayColorDetect -------------------------------------------------------------

DXGrayColorDetect::DXGrayColorDetect() : CIFilter("DXGrayColorDetect") {}

void DXGrayColorDetect::setValue(const pf::FilterValue& value, const std::string& key) {
    if (key == "inputThreshold") {
        if (auto d = pf::filterNumber(value)) inputThreshold = float(*d);
    } else if (key == pf::kCIInputImageKey) {
        inputImage = pf::filterImage(value);
    } else {
        CIFilter::setValue(value, key);
    }
}

pf::CIImagePtr DXGrayColorDetect::outputImage() const {
    if (!inputImage || inputImage->isInfinite()) return nullptr;
    // Looked up for each output. A failure gives a null image without the console line that
    // DXThredsholdFilter writes.
    auto kernel = loadMetalKernel("dx_gray_color_detect");
    if (!kernel) return nullptr;
    return kernel->apply(inputImage->extent(), {inputImage, double(inputThreshold)});
}

// --- DXHsvValueBlendFilter -------------------------------------------------------------

DXHsvValueBlendFilter::DXHsvValueBlendFilter()
    : CIFilter("DXHsvValueBlendFilter"), kernel(heldKernel("hsv_value_blend")) {}

void DXHsvValueBlendFilter::setValue(const pf::FilterValue& value, const std::string& key) {
    if (key == pf::kCIInputImageKey) inputImage = pf::filterImage(value);
    else if (key == pf::kCIInputBackgroundImageKey) inputBackgroundImage = pf::filterImage(value);
    else CIFilter::setValue(value, key);
}

pf::CIImagePtr DXHsvValueBlendFilter::outputImage() const {
    // Only the foreground must be finite: the result covers its extent, and the kernel reads the
    // background over that same rectangle.
    if (!inputImage || !inputBackgroundImage || !kernel || inputImage->isInfinite()) return nullptr;
    return kernel->apply(inputImage->extent(), {inputImage, inputBackgroundImage});
}

// --- DXEnhanceFilter ---------------------------------------------------------------------

DXEnhanceFilter::DXEnhanceFilter() : CIFilter("DXEnhanceFilter") { sharedKernel(); }

// The outcome of the first call stays for the life of the process. A source that could not be read
// is not tried again, unlike the library, which has reloadForTesting.
pf::CIKernelPtr DXEnhanceFilter::sharedKernel() {
    static std::once_flag once;
    static pf::CIKernelPtr kernel;
    std::call_once(once, [] {
        // Must come before kernelsWithString, so that the engine's functions are known when the
        // source text is turned into kernels.
        DXRegisterEngineKernels();
        auto path = pf::Bundle::main().pathForResource(kEnhanceSourceName, kEnhanceSourceExtension);
        auto source = path ? pf::file::readText(*path) : std::nullopt;
        if (!source) {
            // Without its source the filter has no kernel and gives no
            // output, instead of stopping the app.
            pf::consoleLine("Error loading kernel code string in sharedKernel\nThe kernel source \"" +
                            std::string(kEnhanceSourceName) + "." + kEnhanceSourceExtension + "\" cannot be read.");
            return;
        }
        auto kernels = pf::CIKernel::kernelsWithString(*source);
        // Only the first kernel declared in the source is used; an empty list leaves the shared
        // pointer null.
        if (!kernels.empty()) kernel = kernels.front();
    });
    // Needs no lock: call_once has finished by now, and nothing writes the pointer afterwards.
    return kernel;
}

pf::CIImagePtr DXEnhanceFilter::outputImage() const {
    // This class has no setValue of its own and no input members, so the image is fetched by key
    // from the base class.
    auto image = imageInput(pf::kCIInputImageKey);
    auto kernel = sharedKernel();
    if (!image || !kernel || image->isInfinite()) return nullptr;
    return kernel->apply(image->extent(), {image, 0.25, 0.75});
}

// --- DXSketchFilter ------------------------------------------------------------------------

DXSketchFilter::DXSketchFilter() : CIFilter("DXSketchFilter") {}

pf::CIImagePtr DXSketchFilter::outputImage() const {
    auto image = imageInput(pf::kCIInputImageKey);
    if (!image) return nullptr;
    auto mono = image->applyingFilter("CIPhotoEffectMono");
    if (!mono) return nullptr;
    auto inverted = mono->applyingFilter("CIColorInvert");
    auto blurred = inverted ? inverted->applyingFilter("CIGaussianBlur", {{pf::kCIInputRadiusKey, 3.0}}) : nullptr;
    if (!blurred) return nullptr;
    // Colour dodge divides the base by one minus the blend. A flat grey of 0.6 has the inverse
    // 0.4, and 0.6 / (1 - 0.4) = 1, so even areas turn white. A dark pixel of 0.2 whose blurred
    // inverse is 0.5 gives 0.2 / 0.5 = 0.4 and stays visible as a line. Without the blur the edges
    // would vanish too.
    return blurred->applyingFilter("CIColorDodgeBlendMode", {{pf::kCIInputBackgroundImageKey, mono}});
}
