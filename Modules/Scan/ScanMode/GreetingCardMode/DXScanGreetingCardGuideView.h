#pragma once
// The one-time guide of the greeting-card mode: a dimmed full-window overlay
// with a card picture, three hints and a "GOT IT" button; closing it runs the
// completion given to show.

#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"

#include <functional>
#include <memory>
#include <vector>

class DXScanGreetingCardGuideView : public pf::View {
public:
    static constexpr double kAnimationSeconds = 0.3;
    static constexpr double kCardHeight = 256;
    explicit DXScanGreetingCardGuideView(pf::Rect frame = {});
    std::string className() const override { return "DXScanGreetingCardGuideView"; }

    std::function<void()> completion;
    // Width of the card picture on a screen of that width.
    static double cardWidthForScreenWidth(double width) { return width > 365 ? 335 : width - 40; }

    void show(std::function<void()> completion);
    void dismiss();
    void doneAction() { dismiss(); }
    void closeAction() { dismiss(); }
    void layoutSubviews() override;

    const std::shared_ptr<pf::ImageView>& cardImageView() const { return card_; }
    const std::shared_ptr<pf::Button>& doneButton() const { return done_; }
    const std::shared_ptr<pf::Button>& closeButton() const { return close_; }

private:
    void setupViews();
    std::shared_ptr<pf::Button> close_, done_;
    std::shared_ptr<pf::Label> title_;
    std::shared_ptr<pf::ImageView> card_;
    std::vector<std::shared_ptr<pf::Label>> hints_;
    std::shared_ptr<pf::View> doneBackground_;
};
