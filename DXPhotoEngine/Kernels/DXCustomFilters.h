#pragma once
// The engine's own filters beside the framework's built-ins. Five run kernels
// from the app's compiled kernel library (the resource "default.metallib"),
// DXEnhanceFilter compiles its kernel from the kernel-language source
// "enhance_filter.cikernel". Callers make them by class name through
// DXFilterConstructor (or CIFilter::filterWithName) and set inputs by key.

#include "Platform/Foundation/Value.h"
#include "Platform/ImageFilter/CIFilter.h"
#include "Platform/ImageFilter/CIKernel.h"

#include <optional>
#include <string>

// Registers the engine's kernel functions and filter classes (idempotent).
void DXRegisterEngineFilters();

// The bytes of the compiled kernel library, read once on first use; nothing
// when the resource is missing or unreadable.
class DXMetalLibData {
public:
    static const std::optional<pf::Data>& libraryData();
    // Reads the resource again (tests change the resources folder).
    static void reloadForTesting();
};

// A kernel of the compiled library by function name; nothing (and the error)
// when the library has no such function.
pf::CIKernelPtr loadMetalKernel(const std::string& functionName, std::optional<pf::Error>* error = nullptr);

class DXFilterConstructor {
public:
    // A new instance of the filter class of exactly that name, or nothing.
    static pf::CIFilterPtr filterWithName(const std::string& name);
};

// Pixels whose grey level (0..255) lies within [minimum, maximum] become
// white, all others black.
class DXBetweenFilter : public pf::CIFilter {
public:
    DXBetweenFilter();
    void setValue(const pf::FilterValue& value, const std::string& key) override;
    pf::CIImagePtr outputImage() const override;
    pf::CIImagePtr inputImage;
    long minimum = 0, maximum = 1;
    pf::CIKernelPtr kernel;
};

// Grey-level dilation (local maximum) over a square of the given radius.
class DXDilationFilter : public pf::CIFilter {
public:
    DXDilationFilter();
    void setValue(const pf::FilterValue& value, const std::string& key) override;
    pf::CIImagePtr outputImage() const override;
    pf::CIImagePtr inputImage;
    long radius = 0;
    pf::CIKernelPtr kernel;
};

// Binary or truncating thresholds chosen by inputType: "BrightnessBinary",
// "TrunkInvert", "SaturationBinary".
class DXThredsholdFilter : public pf::CIFilter {
public:
    DXThredsholdFilter();
    void setValue(const pf::FilterValue& value, const std::string& key) override;
    pf::CIImagePtr outputImage() const override;
    pf::CIImagePtr inputImage;
    std::string inputType;
    float inputThreshold = 0.5f;
    // The kernel function for a type, or nothing for an unknown one.
    static std::optional<std::string> kernelNameForType(const std::string& type);
};

// White where a pixel has no colour (its channels differ by at most
// inputThreshold), black elsewhere.
class DXGrayColorDetect : public pf::CIFilter {
public:
    DXGrayColorDetect();
    void setValue(const pf::FilterValue& value, const std::string& key) override;
    pf::CIImagePtr outputImage() const override;
    pf::CIImagePtr inputImage;
    float inputThreshold = 0.01f;
};

// Hue and saturation of inputImage with the HSV value (brightness) of
// inputBackgroundImage.
class DXHsvValueBlendFilter : public pf::CIFilter {
public:
    DXHsvValueBlendFilter();
    void setValue(const pf::FilterValue& value, const std::string& key) override;
    pf::CIImagePtr outputImage() const override;
    pf::CIImagePtr inputImage, inputBackgroundImage;
    pf::CIKernelPtr kernel;
};

// Levels stretch of the range 0.25..0.75 to the full range, from the kernel
// source among the resources.
class DXEnhanceFilter : public pf::CIFilter {
public:
    DXEnhanceFilter();
    pf::CIImagePtr outputImage() const override;
    // The compiled kernel, made once per process; nothing when the source
    // cannot be read or declares no known kernel.
    static pf::CIKernelPtr sharedKernel();
};

// A pencil sketch: mono, inverted, blurred and colour-dodged onto the mono.
class DXSketchFilter : public pf::CIFilter {
public:
    DXSketchFilter();
    pf::CIImagePtr outputImage() const override;
};
