#include "Cellarbase/Sources/DevKit/Shield/AppScreenSheild.h"

#include "Platform/Foundation/Device.h"
#include "Platform/Graphics/Color.h"

#include <cstdlib>

namespace {

// Major and minor of a dotted version text ("15.1.2" → 15, 1).
std::pair<long, long> majorMinor(const std::string& version) {
    char* end = nullptr;
    long major = std::strtol(version.c_str(), &end, 10);
    long minor = 0;
    if (end && *end == '.') minor = std::strtol(end + 1, nullptr, 10);
    return {major, minor};
}

}  // namespace

pf::ViewPtr AppScreenSheild::makeSecureView() {
    return makeSecureView([] { return pf::makeView<pf::TextField>(); }, pf::Device::current().osVersion);
}

pf::ViewPtr AppScreenSheild::makeSecureView(const std::function<std::shared_ptr<pf::TextField>()>& makeField,
                                            const std::string& systemVersion) {
    auto [major, minor] = majorMinor(systemVersion);
    if (major == 15 && minor < 2) return nullptr;
    auto field = makeField ? makeField() : nullptr;
    if (!field) return nullptr;
    field->setText("");
    field->setSecureTextEntry(true);
    // The toolkit's views stand for their layers: the field's first subview
    // is its first sublayer's delegate.
    if (field->subviews().empty()) return nullptr;
    pf::ViewPtr canvas = field->subviews().front();
    while (!canvas->subviews().empty()) canvas->subviews().back()->removeFromSuperview();
    canvas->setUserInteractionEnabled(true);
    canvas->setBackgroundColor(pf::Color::clear());
    canvas->removeFromSuperview();  // the field itself is not kept
    return canvas;
}
