/*
 * Builds the guide overlay, lays it out by hand and fades it in and out over the key window.
 * setupViews creates the subviews once, layoutSubviews places them from the current bounds, and
 * show and dismiss animate the alpha. Both buttons end in dismiss, whose animation end runs the
 * stored completion, so the caller continues after the guide has faded.
 */
#include "Modules/Scan/ScanMode/GreetingCardMode/DXScanGreetingCardGuideView.h"

#include "AppFrame/Toolbox/Controls/DXThemeGradientView.h"
#include "Cellarbase/Sources/DevKit/NibLocalization/UIViewLocalize.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Window.h"

namespace {
pf::Color asset(const char* name, pf::Color fallback) { return pf::Color::namedOr(name, fallback); }
}  // namespace

DXScanGreetingCardGuideView::DXScanGreetingCardGuideView(pf::Rect frame) : pf::View(frame) { setupViews(); }

void DXScanGreetingCardGuideView::setupViews() {
    setBackgroundColor(asset("fill_absolute_black_3", pf::Color::black()).withAlpha(0.9));
    // The guide owns the buttons and they own these handlers, so the handlers take a plain this; a
    // shared pointer would form a cycle.
    auto act = [this](void (DXScanGreetingCardGuideView::*action)()) {
        return [this, action](pf::Control&, pf::ControlEvents) { (this->*action)(); };
    };
    close_ = std::make_shared<pf::Button>();
    close_->setImage(pf::Image::named("basic_close_white"));
    close_->addTarget(act(&DXScanGreetingCardGuideView::closeAction), pf::ControlEventTouchUpInside);
    addSubview(close_);

    title_ = std::make_shared<pf::Label>();
    title_->setFont(pf::Font::systemFont(17, pf::FontWeight::Medium));
    title_->setTextColor(asset("font_absolute_white", pf::Color::white()));
    title_->setTextAlignment(pf::TextAlignment::Center);
    title_->setText(UIViewLocalize::localized("scan_camera_greeting_card_guide_title"));
    addSubview(title_);

    card_ = std::make_shared<pf::ImageView>(pf::Image::named("scan_card_guide_bg"));
    addSubview(card_);
    for (const char* key : {"scan_camera_greeting_card_guide_1", "scan_camera_greeting_card_guide_2",
                            "scan_camera_greeting_card_guide_3"}) {
        auto hint = std::make_shared<pf::Label>();
        hint->setFont(pf::Font::systemFont(16, pf::FontWeight::Medium));
        hint->setTextColor(asset("fill_absolute_black_3", pf::Color::black()));
        hint->setNumberOfLines(2);
        hint->setText(UIViewLocalize::localized(key));
        card_->addSubview(hint);
        hints_.push_back(hint);
    }

    auto gradient = std::make_shared<DXThemeGradientView>();
    gradient->setBeginColor(asset("fill_gradient_begin", pf::Color{0.3, 0.5, 1, 1}));
    gradient->setEndColor(asset("fill_gradient_end", pf::Color{0.2, 0.3, 0.9, 1}));
    gradient->setCornerRadius(24);
    // The done button is a child of the gradient, so the gradient has to accept touches for the
    // button to get them.
    gradient->setUserInteractionEnabled(true);
    doneBackground_ = gradient;
    addSubview(doneBackground_);
    done_ = std::make_shared<pf::Button>();
    done_->setTitle(UIViewLocalize::localized("GOT IT"));
    done_->setTitleColor(asset("font_absolute_white", pf::Color::white()));
    done_->titleLabel()->setFont(pf::Font::boldSystemFont(14));
    done_->addTarget(act(&DXScanGreetingCardGuideView::doneAction), pf::ControlEventTouchUpInside);
    doneBackground_->addSubview(done_);
}

void DXScanGreetingCardGuideView::layoutSubviews() {
    pf::View::layoutSubviews();
    auto b = bounds();
    double top = DXUIDesign::safeAeraInsets().top;
    close_->setFrame({0, top, 64, 44});
    // 64 points are left free on both sides, although just the left holds a button, so the title
    // stays centred: a width of 390 gives 262.
    title_->setFrame({64, top, std::max(0.0, b.size.width - 128), 44});
    double g = cardWidthForScreenWidth(DXUIDesign::size().width);
    // The card's centre lies 48 above the middle of the view. With a height of 800 its top is 400
    // - 48 - 128 = 224.
    pf::Rect card{(b.size.width - g) / 2, b.size.height / 2 - 48 - kCardHeight / 2, g, kCardHeight};
    card_->setFrame(card);
    double y = 79;
    for (const auto& hint : hints_) {
        double w = std::max(0.0, g - 64);
        // Caps a hint at two lines of 16 point text at 1.3 line height, 41.6 in all. Three full
        // hints then start at 79, 141.6 and 204.2 and end at 245.8, inside the card's 256.
        double h = std::min(hint->sizeThatFits({w, 1000}).height, 2 * 16 * 1.3);
        hint->setFrame({32, y, w, h});
        y += h + 21;
    }
    doneBackground_->setFrame({(b.size.width - 240) / 2, card.origin.y + card.size.height + 48, 240, 48});
    done_->setFrame({0, 0, 240, 48});
}

void DXScanGreetingCardGuideView::show(std::function<void()> done) {
    auto window = pf::Application::shared().keyWindow();
    // A key window is needed: without one nothing is shown, and done is neither stored nor run.
    if (!window) return;
    if (superview() != window.get()) {
        removeFromSuperview();
        // The guide must already be owned by a shared_ptr, or shared_from_this throws.
        window->addSubview(shared_from_this());
        setFrame(window->bounds());
    }
    window->bringSubviewToFront(this);
    setAlpha(0);
    setHidden(false);
    pf::View::animateWithSpring(kAnimationSeconds, 0, 0.8, 0.9, {}, [this] { setAlpha(1); },
                                [this](bool) { setHidden(false); });
    completion = std::move(done);
}

void DXScanGreetingCardGuideView::dismiss() {
    std::weak_ptr<DXScanGreetingCardGuideView> weak =
        std::static_pointer_cast<DXScanGreetingCardGuideView>(shared_from_this());
    pf::View::animateWithSpring(kAnimationSeconds, 0, 0.8, 0.9, {}, [this] { setAlpha(0); }, [weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        // The guide is hidden but stays in the window, so a later show finds it there and just
        // brings it to the front.
        self->setHidden(true);
        if (self->completion) self->completion();
    });
}
