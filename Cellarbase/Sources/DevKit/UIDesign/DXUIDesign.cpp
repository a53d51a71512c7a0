/*
 * Answers layout questions from the current state of the application, screen and key window. Only
 * the navigation bar height is cached; the rest is read again on each call. All-zero safe-area
 * insets count as missing and lead to fallbacks. The leading and trailing helpers, the inset flip
 * and the content offset all build on rtl(), whereas the flow layout asks the platform directly.
 */
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"

#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <cmath>

using namespace pf;

namespace {
// Zero means not measured yet.
double gNavigationBarHeight = 0;

bool allZero(const EdgeInsets& e) { return e.top == 0 && e.left == 0 && e.bottom == 0 && e.right == 0; }

// The application's direction, as a new plain view reports it.
bool platformRTL() {
    return View::layoutDirectionFor(SemanticContentAttribute::Unspecified) == LayoutDirection::RightToLeft;
}
}  // namespace

double DXUIDesign::navigationBarHeight() {
    if (gNavigationBarHeight != 0) return gNavigationBarHeight;
    auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    gNavigationBarHeight = nav->navigationBar()->frame().height();
    // A height below one point counts as none: 0.6 truncates to 0 and becomes 44. The cache thus
    // ends up non-zero and the measurement is not repeated.
    if (std::trunc(gNavigationBarHeight) == 0) gNavigationBarHeight = kDefaultNavigationBarHeight;
    return gNavigationBarHeight;
}

void DXUIDesign::resetCacheForTesting() { gNavigationBarHeight = 0; }

EdgeInsets DXUIDesign::safeAeraInsets() {
    auto& app = Application::shared();
    if (auto w = app.keyWindow(); w && !allZero(w->safeAreaInsets())) return w->safeAreaInsets();
    if (app.isStatusBarHidden()) return {};
    // Only the top edge can be derived from the status bar; the other three stay 0.
    return {app.statusBarFrame().height(), 0, 0, 0};
}

Size DXUIDesign::size() { return Screen::main().bounds().size; }
double DXUIDesign::scale() { return Screen::main().scale(); }

double DXUIDesign::outsideSafeAera() {
    if (auto w = Application::shared().keyWindow(); w && !allZero(w->safeAreaInsets())) {
        EdgeInsets e = w->safeAreaInsets();
        // Insets of 47 at the top and 34 at the bottom give 47.
        return std::max({e.top, e.left, e.bottom, e.right});
    }
    return kDefaultOutsideSafeArea;
}

bool DXUIDirection::rtl() { return forcedRTL ? *forcedRTL : platformRTL(); }
bool DXUIDirection::ltr() { return forcedRTL ? !*forcedRTL : !platformRTL(); }
// Leading is the right edge when the direction is right to left, the left edge otherwise.
double DXUIDirection::safeAeraLeading() { return rtl() ? DXUIDesign::safeAeraInsets().right : DXUIDesign::safeAeraInsets().left; }
double DXUIDirection::safeAeraTrailing() { return rtl() ? DXUIDesign::safeAeraInsets().left : DXUIDesign::safeAeraInsets().right; }

EdgeInsets DXUIDirection::flipWithInsets(EdgeInsets e) {
    if (!rtl()) return e;
    // The order is top, left, bottom, right, so {1, 2, 3, 4} becomes {1, 4, 3, 2}.
    return {e.top, e.right, e.bottom, e.left};
}

Point natureContentOffset(const ScrollView& s) {
    Point o = s.contentOffset();
    if (!DXUIDirection::rtl()) return o;
    // For content 1000 wide in a 300 wide view, offset 0 gives 1000 - 0 - 300 = 700. Content 200
    // wide fits the view, so offset 50 gives 200 - 50 = 150.
    double x = s.contentSize().width - o.x;
    if (s.contentSize().width > s.bounds().width()) x -= s.bounds().width();
    return {x, o.y};
}

ScrollPosition leadingScrollPosition() { return DXUIDirection::rtl() ? ScrollPosition::Right : ScrollPosition::Left; }
ScrollPosition trailingScrollPosition() { return DXUIDirection::rtl() ? ScrollPosition::Left : ScrollPosition::Right; }

bool DXUIDirectionCollectionViewFlowLayout::flipsHorizontallyInOppositeLayoutDirection() const {
    // Follows the collection view's own attribute, not forcedRTL.
    SemanticContentAttribute a = collectionView() ? collectionView()->semanticContentAttribute() : SemanticContentAttribute::Unspecified;
    // Without a collection view the application's direction decides.
    return View::layoutDirectionFor(a) == LayoutDirection::RightToLeft;
}

bool DXUILandscape::isLandscape() {
    if (!Application::shared().keyWindow()) return false;
    auto o = Application::shared().interfaceOrientation();
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

Size DXUILandscape::screenSizeDuringTransition(Size target) {
    // The screen's sides are sorted, so the result is the same whether or not its bounds have
    // turned yet; the target only picks the orientation, and a square one counts as portrait.
    Rect b = Screen::main().bounds();
    double l = std::max(b.width(), b.height()), s = std::min(b.width(), b.height());
    return target.width > target.height ? Size{l, s} : Size{s, l};
}

bool DXUILandscape::isLandscapeDuringTransition(Size target) { return target.width > target.height; }
