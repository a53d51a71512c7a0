/*
 * Builds toast overlays in a fixed sequence of virtual steps: setup() styles and places the box,
 * then calls setupSubviews(), which runs the label and animation steps. Subclasses replace single
 * steps, so setup() must run after construction, when virtual calls reach the subclass and
 * shared_from_this() works. The box has a fixed width and takes its height from the label's
 * vertical constraints.
 */
#include "Cellarbase/Sources/DevKit/Toast/DXTToast2View.h"

#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Platform/UI/GestureRecognizer.h"

using namespace pf;

DXTToast2View::DXTToast2View(Rect frame)
    : View(frame), textLabel_(makeView<Label>()), animateView_(makeView<VectorAnimationView>()),
      contentView_(makeView<View>()) {}

void DXTToast2View::setup() {
    setBackgroundColor(Color::clear());
    contentView_->setBackgroundColor(DXToast2::loadingBackgroundColor);
    contentView_->setCornerRadius(kBoxCornerRadius);
    contentView_->setClipsToBounds(true);
    addSubview(contentView_);
    auto self = shared_from_this();
    contentView_->constrain(LayoutAttribute::Width, kBoxWidth);
    contentView_->pinCenter(self);
    animateView_->setBackgroundBehavior(AnimationBackgroundBehavior::PauseAndRestore);
    setupSubviews();
    auto tap = std::make_shared<TapGestureRecognizer>();
    // The handler captures the view weakly, since a strong pointer would let the view's own
    // recogniser keep it alive. The cast holds because the pointer comes from this very object.
    std::weak_ptr<View> weak = weak_from_this();
    tap->addTarget(weak, [weak](GestureRecognizer&) {
        if (auto v = std::static_pointer_cast<DXTToast2View>(weak.lock())) v->onTag();
    });
    addGestureRecognizer(tap);
}

void DXTToast2View::setupSubviews() {
    setupTextLabel();
    contentView_->addSubview(textLabel_);
    // With the label pinned at top and bottom, a label 15 points high makes the box 72 + 15 + 16 =
    // 103 points high.
    textLabel_->constrain(LayoutAttribute::Top, contentView_, LayoutAttribute::Top, kLabelTopWithAnimation);
    textLabel_->constrain(LayoutAttribute::Leading, contentView_, LayoutAttribute::Leading, kMargin);
    // Offsets from the trailing and bottom edges are negative to point inwards; the label gets 146
    // - 32 = 114 points of width.
    textLabel_->constrain(LayoutAttribute::Trailing, contentView_, LayoutAttribute::Trailing, -kMargin);
    textLabel_->constrain(LayoutAttribute::Bottom, contentView_, LayoutAttribute::Bottom, -kMargin);
    setupAnimateView();
    // Added after the label, so it lies in front where its 84-point square reaches past the
    // label's top at 72.
    contentView_->addSubview(animateView_);
    animateView_->constrain(LayoutAttribute::Top, contentView_, LayoutAttribute::Top);
    animateView_->constrain(LayoutAttribute::CenterX, contentView_, LayoutAttribute::CenterX);
    animateView_->constrain(LayoutAttribute::Width, kAnimationSide);
    animateView_->constrain(LayoutAttribute::Height, kAnimationSide);
}

void DXTToast2View::setupTextLabel() {
    textLabel_->setTextColor(Color::white());
    textLabel_->setFont(Font::systemFont(12, FontWeight::Medium));
    textLabel_->setNumberOfLines(6);
    textLabel_->setLineBreakMode(LineBreakMode::TruncatingTail);
    textLabel_->setTextAlignment(TextAlignment::Center);
}

void DXTToast2View::setupAnimateView() { animateView_->setContentMode(ContentMode::ScaleAspectFit); }

// Replaces the whole step without calling setupAnimateView() or adding the animation view, so the
// label can start at the margin: 15 points of text give a box of 47.
void DXTInfoView::setupSubviews() {
    setupTextLabel();
    contentView()->addSubview(textLabel());
    textLabel()->constrain(LayoutAttribute::Leading, contentView(), LayoutAttribute::Leading, kMargin);
    textLabel()->constrain(LayoutAttribute::Top, contentView(), LayoutAttribute::Top, kMargin);
    textLabel()->constrain(LayoutAttribute::Trailing, contentView(), LayoutAttribute::Trailing, -kMargin);
    textLabel()->constrain(LayoutAttribute::Bottom, contentView(), LayoutAttribute::Bottom, -kMargin);
}

// Runs in place of the base step, so the content mode has to be set here again.
void DXTSuccessView::setupAnimateView() {
    animateView()->setAnimation(VectorAnimation::named(DXToast2::successAnimationName));
    animateView()->setContentMode(ContentMode::ScaleAspectFit);
}

void DXTLoadingView::setupAnimateView() {
    animateView()->setAnimation(VectorAnimation::named(DXToast2::loadingAnimationName));
    // Loading has no natural end, so the animation repeats; this step sets the mode but does not
    // start playback.
    animateView()->loopMode = AnimationLoopMode::Loop;
    animateView()->setContentMode(ContentMode::ScaleAspectFit);
}
