#pragma once
// Small helpers shared by the home screen's source files.

#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/SystemSheets.h"
#include "Platform/UI/ViewController.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>
#include <memory>
#include <string>

namespace homesupport {

inline std::string localized(const std::string& key) { return DXLanguageTool::localeWithKey(key); }

// A localised format with one argument ("%@", "%d", "%ld" or "%s").
inline std::string formatted(const std::string& key, const std::string& value) {
    std::string format = localized(key);
    for (const char* spec : {"%@", "%d", "%ld", "%s"})
        if (auto at = format.find(spec); at != std::string::npos) return format.replace(at, std::strlen(spec), value);
    return format;
}

// The screen behind a weak reference, as its own type.
template <class T>
std::shared_ptr<T> locked(const std::weak_ptr<pf::ViewController>& weak) {
    return std::static_pointer_cast<T>(weak.lock());
}

// How far a screen's content starts below a see-through navigation bar that
// covers the top of its view (0 without one).
inline double contentTopInset(const pf::ViewController& vc) {
    auto root = vc.viewIfLoaded();
    auto* nav = vc.navigationController();
    if (!root || !nav || !nav->navigationBar() || nav->navigationBar()->isHidden()) return 0;
    const auto& bar = nav->navigationBar();
    double barBottom = bar->superview() ? bar->superview()->convertPointTo({0, bar->frame().maxY()}, nullptr).y : 0;
    double viewTop = root->superview() ? root->superview()->convertPointTo(root->frame().origin, nullptr).y : 0;
    return std::max(0.0, barBottom - viewTop);
}

// Lays `content` over the screen's view below its navigation bar.
inline void fillBelowNavigationBar(const pf::ViewController& vc, pf::View& content) {
    auto root = vc.viewIfLoaded();
    if (!root) return;
    const double top = contentTopInset(vc);
    const pf::Rect b = root->bounds();
    content.setFrame({0, top, b.width(), std::max(0.0, b.height() - top)});
}

// The one picker delegate of the run (file import and the tools): it keeps the latest completion and
// forgets it after its one answer.
class FilePickerDelegate : public pf::DocumentPickerDelegate {
public:
    static std::shared_ptr<FilePickerDelegate>& shared() {
        static auto d = std::make_shared<FilePickerDelegate>();
        return d;
    }
    std::weak_ptr<pf::ViewController> from;
    std::function<void(std::optional<std::vector<pf::URL>>)> block;
    void documentPickerDidPickDocuments(pf::DocumentPickerViewController&, const std::vector<pf::URL>& urls) override {
        answer(urls);
    }
    void documentPickerWasCancelled(pf::DocumentPickerViewController&) override { answer(std::nullopt); }

private:
    void answer(std::optional<std::vector<pf::URL>> urls) {
        auto b = std::move(block);
        block = nullptr;
        from.reset();
        if (b) b(std::move(urls));
    }
};

}  // namespace homesupport
