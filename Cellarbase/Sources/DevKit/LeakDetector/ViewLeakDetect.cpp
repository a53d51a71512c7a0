/*
 * Finds objects that outlive their owner by holding weak references and looking again after a
 * delay. checkController and checkObjects build the records at once; a block on the main run loop
 * later passes them to report, which lists those not expired. Views are recorded parent first, an
 * order report relies on to hide the subviews of a listed view. The reporter and the line limit
 * are process-wide and are read when the block runs.
 */
#include "Cellarbase/Sources/DevKit/LeakDetector/ViewLeakDetect.h"

#include "Platform/Foundation/RunLoop.h"

#include <cstdio>

namespace {

constexpr const char* kSeparator = " --- ";
constexpr const char* kMoreMark = "......";

bool ignored(const void* object, bool isView) {
    // The static_cast undoes a conversion to void*, so object must have been passed as exactly the
    // type that isView selects. The protocol is unrelated to both base classes, so it takes a
    // dynamic_cast to find it.
    const ViewLeakDetect_ViewProtocol* p =
        isView ? dynamic_cast<const ViewLeakDetect_ViewProtocol*>(static_cast<const pf::View*>(object))
               : dynamic_cast<const ViewLeakDetect_ViewProtocol*>(static_cast<const pf::ViewController*>(object));
    return p && p->ld_ignored();
}

}  // namespace

std::function<void(const std::string&)>& ViewLeakDetect::reporter() {
    static std::function<void(const std::string&)> r;
    return r;
}

int& ViewLeakDetect::maxReportCount() {
    static int n = 5;
    return n;
}

std::string ViewLeakDetect::describeAddress(const std::string& typeName, const void* address) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", address);
    return "<" + typeName + ": " + buf + ">";
}

void ViewLeakDetect::recordViews(const pf::ViewPtr& view, const std::string& prefix, std::vector<ViewInfo>& records) {
    if (!view || ignored(view.get(), true)) return;
    const std::string name = typeNameOf(*view);
    const std::string path = prefix + "." + name;
    records.push_back({path, std::weak_ptr<const void>(view), name});
    for (const auto& sub : view->subviews()) recordViews(sub, path, records);
}

std::string ViewLeakDetect::report(const std::vector<ViewInfo>& records, bool skipListedPrefixes) {
    std::string text;
    // A path begins with a type name, so this start value is a prefix of none. An empty string
    // would be a prefix of every path and hide the first record.
    std::string lastPath = "-";
    int listed = 0;
    for (const auto& r : records) {
        if (r.objcect.expired()) continue;
        if (skipListedPrefixes && r.path.rfind(lastPath, 0) == 0) continue;
        if (!text.empty()) text += "\n";
        text += r.typeName + kSeparator + r.path;
        lastPath = r.path;
        // With a limit of 5, the fifth live record already adds the mark, even if nothing is left
        // to list.
        if (++listed >= maxReportCount()) {
            text += std::string("\n") + kMoreMark;
            break;
        }
    }
    return text;
}

void ViewLeakDetect::checkController(const std::shared_ptr<pf::ViewController>& controller,
                                     const std::vector<Watched>& objects, double delay) {
    if (!controller) return;
    const std::string name = typeNameOf(*controller);
    std::vector<ViewInfo> records;
    for (const auto& o : objects) records.push_back({name + "." + o.typeName, o.object, o.typeName});
    // The view is not loaded just to be checked.
    if (!ignored(controller.get(), false)) recordViews(controller->viewIfLoaded(), name, records);
    // A strong capture would itself keep the controller alive until the check.
    std::weak_ptr<pf::ViewController> weakController = controller;
    const std::string description = describe(*controller);
    pf::RunLoop::main().asyncAfter(delay, [weakController, records = std::move(records), name, description] {
        std::string text = weakController.expired() ? report(records, true) : description + kSeparator + name;
        if (!text.empty() && reporter()) reporter()(text);
    });
}

void ViewLeakDetect::checkObjects(const Watched& owner, const std::vector<Watched>& objects, double delay) {
    const std::string name = owner.typeName;
    std::vector<ViewInfo> records;
    for (const auto& o : objects) records.push_back({name + "." + o.typeName, o.object, o.typeName});
    // The copied owner and records hold weak pointers, so waiting prolongs no lifetime. Watched
    // objects of one type share one path, such as Cache.Cache, so report must not skip by prefix
    // here.
    pf::RunLoop::main().asyncAfter(delay, [owner, records = std::move(records), name] {
        std::string text = owner.object.expired() ? report(records, false) : owner.description + kSeparator + name;
        if (!text.empty() && reporter()) reporter()(text);
    });
}
