/*
 * Builds the bar and keeps the next button's title, state and width in step with the number of
 * chosen pages. The class is not a view controller itself, so its methods cast this to one where
 * they need it. It stores no pointer to the button: setupNaviBar places it in the navigation item,
 * and nextButton finds it there again for showSelectionCount. Setup therefore has to come before
 * any count can be shown.
 */
#include "Modules/Home/Picker/DXBackNextTitleNaviBarProtocol.h"

#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Modules/Home/Main/DXHomeViewControllerSupport.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/ViewController.h"

namespace {

// A bar action that reaches the adopter only while it exists.
std::function<void(pf::Control&, pf::ControlEvents)> barAction(std::weak_ptr<pf::ViewController> weak,
                                                               void (DXBackNextTitleNaviBarProtocol::*action)()) {
    // The adopter's navigation item owns the button and thus this closure, so a strong capture
    // would keep the adopter alive.
    return [weak, action](pf::Control&, pf::ControlEvents) {
        auto strong = weak.lock();
        // Casting a null pointer gives null, so this one test covers both a controller that is
        // gone and one that is not an adopter.
        if (auto* adopter = dynamic_cast<DXBackNextTitleNaviBarProtocol*>(strong.get())) (adopter->*action)();
    };
}

}  // namespace

void DXBackNextTitleNaviBarProtocol::setupNaviBar(const std::string& title) {
    auto* vc = dynamic_cast<pf::ViewController*>(this);
    if (!vc) return;
    // This is empty unless a shared pointer already owns the controller, and the buttons would
    // then do nothing. Call setup from viewDidLoad or later, not from a constructor.
    std::weak_ptr<pf::ViewController> weak = vc->weak_from_this();

    auto back = std::make_shared<pf::Button>();
    back->setImage(pf::Image::named(kBackImageName));
    back->setContentHorizontalAlignment(pf::ContentHorizontalAlignment::Leading);
    back->setFrame({0, 0, 44, 40});
    back->setAccessibilityIdentifier("picker.back");
    back->addTarget(barAction(weak, &DXBackNextTitleNaviBarProtocol::onBackItemClick), pf::ControlEventTouchUpInside);
    vc->navigationItem().leftBarButtonItem = std::make_shared<pf::BarButtonItem>(back);

    const pf::Color nextColor = pf::Color::namedOr(kNextColorName);
    auto next = std::make_shared<pf::Button>();
    next->setTitle(DXLanguageTool::localeWithKey(kNextTitleKey));
    next->setTitleColor(nextColor);
    next->setTitleColor(nextColor.withAlpha(0.5), pf::ControlStateDisabled);
    next->titleLabel()->setFont(pf::Font::systemFont(16, pf::FontWeight::Semibold));
    next->setAccessibilityIdentifier("picker.next");
    next->addTarget(barAction(weak, &DXBackNextTitleNaviBarProtocol::onNextItemClick), pf::ControlEventTouchUpInside);
    // Only the starting state; updateBarState at the end of setup may already enable the button,
    // as with a minimum of 0.
    next->setEnabled(false);
    next->sizeToFit();
    // nextButton takes the container's first subview, so nothing may be inserted ahead of the
    // button.
    auto container = std::make_shared<pf::View>(pf::Rect{{0, 0}, next->frame().size});
    container->addSubview(next);
    vc->navigationItem().rightBarButtonItem = std::make_shared<pf::BarButtonItem>(container);

    auto titleView = std::make_shared<pf::View>();
    auto label = std::make_shared<pf::Label>();
    label->setText(title);
    label->setTextColor(pf::Color::namedOr(kTitleColorName));
    label->setFont(pf::Font::systemFont(17, pf::FontWeight::Semibold));
    label->sizeToFit();
    titleView->setFrame(pf::Rect{{0, 0}, label->frame().size});
    titleView->addSubview(label);
    vc->navigationItem().titleView = titleView;

    // Must stay last: an adopter's update may go through nextButton, which needs the right item in
    // place.
    updateBarState();
}

std::shared_ptr<pf::Button> DXBackNextTitleNaviBarProtocol::nextButton() {
    auto* vc = dynamic_cast<pf::ViewController*>(this);
    if (!vc || !vc->navigationItem().rightBarButtonItem) return nullptr;
    const auto& container = vc->navigationItem().rightBarButtonItem->customView;
    if (!container || container->subviews().empty()) return nullptr;
    // The cast yields null when the first subview is not a button, so callers have just one empty
    // case to check.
    return std::dynamic_pointer_cast<pf::Button>(container->subviews().front());
}

void DXBackNextTitleNaviBarProtocol::showSelectionCount(const std::string& doneTitle, long selected, long minimum) {
    auto button = nextButton();
    if (!button) return;
    const std::string done = DXLanguageTool::localeWithKey(doneTitle);
    // No space is added before the count: "Done" with 3 chosen pages reads "Done(3)", and with
    // none just "Done".
    button->setTitle(selected == 0 ? done : done + "(" + std::to_string(selected) + ")");
    button->setEnabled(selected >= minimum);
    button->sizeToFit();
    // The container was sized for the earlier title, so it has to follow the button's new size;
    // its origin is kept.
    if (auto container = button->superview()) container->setFrame({container->frame().origin, button->frame().size});
}

bool DXBackNextTitleNaviBarProtocol::allowsAnotherSelection(long selected, long maximum) {
    // selected is the count before the new choice. With a maximum of 9, a count of 8 still allows
    // one more, while 9 brings the alert. Zero or a negative maximum means no limit.
    if (maximum <= 0 || selected < maximum) return true;
    if (auto* vc = dynamic_cast<pf::ViewController*>(this))
        dxt_infoFailure(*vc, homesupport::formatted(kLimitFormatKey, std::to_string(maximum)));
    return false;
}

void DXBackNextTitleNaviBarProtocol::goBackBySelf() {
    auto* vc = dynamic_cast<pf::ViewController*>(this);
    auto* nav = vc ? vc->navigationController() : nullptr;
    if (!nav) return;
    auto stack = nav->viewControllers();
    // If the adopter is the first screen there is nothing beneath it to return to, so the whole
    // navigation controller goes.
    if (!stack.empty() && stack.front().get() != vc) nav->popViewControllerAnimated(true);
    else nav->dismissViewController(true);
}
