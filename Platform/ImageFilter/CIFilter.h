#pragma once
// Filters of the image-filter framework: objects with named inputs set by key
// and an output image computed on demand. Built-in filters are made by their
// framework names ("CIGaussianBlur", "CIColorControls", …); app filters
// register their class name once and are then made the same way.

#include "Platform/ImageFilter/CIImage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {

inline constexpr const char* kCIInputImageKey = "inputImage";
inline constexpr const char* kCIInputBackgroundImageKey = "inputBackgroundImage";
inline constexpr const char* kCIInputRadiusKey = "inputRadius";
inline constexpr const char* kCIInputBrightnessKey = "inputBrightness";
inline constexpr const char* kCIInputContrastKey = "inputContrast";
inline constexpr const char* kCIInputSaturationKey = "inputSaturation";
inline constexpr const char* kCIInputSharpnessKey = "inputSharpness";
inline constexpr const char* kCIInputIntensityKey = "inputIntensity";
inline constexpr const char* kCIInputMaskImageKey = "inputMaskImage";
inline constexpr const char* kCIInputTransformKey = "inputTransform";

class CIFilter;
using CIFilterPtr = std::shared_ptr<CIFilter>;

class CIFilter {
public:
    using Factory = std::function<CIFilterPtr()>;

    virtual ~CIFilter() = default;

    // A new filter of that name: a registered app class first, then a
    // built-in; nothing for an unknown name.
    static CIFilterPtr filterWithName(const std::string& name);
    // Registers (or replaces) an app filter class under its exact name.
    static void registerFilterClass(const std::string& className, Factory factory);
    // A new instance of a registered app class only; nothing otherwise.
    static CIFilterPtr makeRegisteredClass(const std::string& className);
    static bool isBuiltinFilterName(const std::string& name);

    virtual std::string name() const { return name_; }
    // Stores the input; subclasses interpret their own keys first.
    virtual void setValue(const FilterValue& value, const std::string& key);
    FilterValue valueForKey(const std::string& key) const;
    virtual CIImagePtr outputImage() const = 0;

protected:
    explicit CIFilter(std::string name) : name_(std::move(name)) {}
    CIImagePtr imageInput(const std::string& key) const;
    double numberInput(const std::string& key, double fallback) const;
    std::optional<CIVector> vectorInput(const std::string& key) const;
    FilterParams inputs_;

private:
    std::string name_;
};

// The weight "CIBlendWithMask" gives its input image where the mask is the
// constant image of this colour: the colour's luma, 0..1.
double blendMaskWeight(const CIColor& mask);

// Helpers to read inputs.
std::optional<double> filterNumber(const FilterValue& value);
CIImagePtr filterImage(const FilterValue& value);

}  // namespace pf
