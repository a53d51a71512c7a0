/*
 * Adds two developer flags to the host: one opens the comparison screen on an image, the other
 * chooses the methods of its two columns. The flags work in either order through a small shared
 * state: the methods flag stores its pair there for a screen opened later and also applies it to a
 * screen still alive. Both handlers then run the main loop until the screen has counted the
 * expected results, and return false when the value is refused or the wait runs out.
 */
#include "Modules/Scan/Detect/DXCropDebugHostOption.h"

#include "AppFrame/Delegate/AppHostCommandLine.h"
#include "Modules/Scan/Detect/DXCropDebugViewController.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UITestDriver.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <utility>

namespace {

struct HostState {
    std::optional<std::pair<long, long>> methods;
    // Weak, so a closed screen is not kept alive; once it is gone, a new pair is just stored for
    // the next one.
    std::weak_ptr<DXCropDebugViewController> screen;
};
HostState& state() {
    static HostState s;
    return s;
}

// Accepts one digit, a comma and one digit: "3,4" gives {3, 4}, while "3,", ",4", "3,4,5" and
// "6,1" give nothing. The upper bound of 5 must follow the six entries of
// DXCropDebugViewController::methods(), since the numbers index that list.
std::optional<std::pair<long, long>> parseMethods(const std::string& text) {
    auto comma = text.find(',');
    if (comma == std::string::npos || comma == 0 || comma + 1 >= text.size()) return std::nullopt;
    auto number = [](const std::string& t) -> std::optional<long> {
        if (t.size() != 1 || t[0] < '0' || t[0] > '5') return std::nullopt;
        return long(t[0] - '0');
    };
    auto l = number(text.substr(0, comma)), r = number(text.substr(comma + 1));
    if (!l || !r) return std::nullopt;
    return std::make_pair(*l, *r);
}

// Runs the loop until both columns of the row have their result; detection
// runs on background threads, so real time bounds the wait too.
bool waitForResults(pf::UITestDriver& driver, DXCropDebugViewController& screen, long expected) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(DXCropDebugHostOption::kResultWaitSeconds);
    while (screen.deliveredCount() < expected) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Results reach the screen through the main loop, so sleeping here instead would leave the
        // count where it is.
        pf::RunLoop::main().runFor(0.05);
    }
    driver.settle();
    return true;
}

// selectRow only moves the label and does not notify, so the screen's handler is called directly.
// That handler starts a new generation and sets the delivered count to 0, which lets a following
// wait count fresh results. The pickers exist only after the view has loaded.
void applyMethods(pf::UITestDriver& driver, DXCropDebugViewController& screen, std::pair<long, long> methods) {
    screen.leftPickerView()->selectRow(methods.first);
    screen.pickerViewDidSelectRow(*screen.leftPickerView(), methods.first);
    screen.rightPickerView()->selectRow(methods.second);
    screen.pickerViewDidSelectRow(*screen.rightPickerView(), methods.second);
    driver.settle();
}

bool openCompare(pf::UITestDriver& driver, const std::string& value, std::ostream& err) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(value, ec)) {
        err << "foliowright: " << DXCropDebugHostOption::kCompareFlag << ": no image file \"" << value << "\"\n";
        return false;
    }
    // The methods that look at pixels give no answer for a photo without
    // them, so an unreadable file is refused here rather than waited on.
    if (!pf::Image::fromFile(value)) {
        err << "foliowright: " << DXCropDebugHostOption::kCompareFlag << ": cannot read \"" << value
            << "\" as an image\n";
        return false;
    }
    auto window = driver.window();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) {
        err << "foliowright: " << DXCropDebugHostOption::kCompareFlag << ": the app has no window to show it in\n";
        return false;
    }
    while (root->presentedViewController()) root = root->presentedViewController();
    auto screen = std::make_shared<DXCropDebugViewController>();
    auto nav = std::make_shared<pf::NavigationController>(screen);
    root->presentViewController(nav, false);
    driver.settle();
    state().screen = screen;
    // Done while the list is still empty, so the photo is not first run through the default
    // methods.
    if (state().methods) applyMethods(driver, *screen, *state().methods);
    screen->setPaths({std::filesystem::absolute(value).string()});
    driver.settle();
    // One row with two columns makes two results.
    if (!waitForResults(driver, *screen, 2)) {
        err << "foliowright: " << DXCropDebugHostOption::kCompareFlag << ": the detections did not finish in "
            << DXCropDebugHostOption::kResultWaitSeconds << " s\n";
        return false;
    }
    return true;
}

bool setMethods(pf::UITestDriver& driver, const std::string& value, std::ostream& err) {
    auto methods = parseMethods(value);
    if (!methods) {
        err << "foliowright: " << DXCropDebugHostOption::kMethodsFlag << " takes two methods 0..5 as L,R, not \""
            << value << "\"\n";
        return false;
    }
    state().methods = methods;
    if (auto screen = state().screen.lock()) {
        applyMethods(driver, *screen, *methods);
        // Two results per row; with no rows the target is 0 and the wait ends at once.
        return waitForResults(driver, *screen, 2 * long(screen->list().size()));
    }
    return true;
}

}  // namespace

void DXCropDebugHostOption::install() {
    auto& options = AppHostCommandLine::developerOptions();
    // Looks the flag up in the shared list, so a second install() adds nothing.
    auto has = [&](const char* flag) {
        return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.flag == flag; });
    };
    if (!has(kMethodsFlag))
        options.push_back({kMethodsFlag, "L,R",
                           "the comparison screen's methods: 0 photo, 1 one-shot, 2 contours, 3 image filter, "
                           "4 vision, 5 mixed (default 3,4)",
                           setMethods});
    if (!has(kCompareFlag))
        options.push_back({kCompareFlag, "IMAGE", "open the edge-detection comparison screen on IMAGE", openCompare});
}
