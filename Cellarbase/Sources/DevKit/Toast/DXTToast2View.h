#pragma once
// The toast views: a transparent overlay that fills its host with a rounded
// box in its centre holding a text and, for the success and loading kinds, a
// vector animation. Subclasses replace the virtual steps; make<T>() builds a
// view completely (the steps dispatch to the subclass).
//
// Box: 146 points wide, centred; its height comes from its content (info:
// label + 32; success and loading: 72 + label + 16, the 84-point animation
// at the top centre).

#include "Platform/UI/Label.h"
#include "Platform/UI/VectorAnimationView.h"
#include "Platform/UI/View.h"

#include <memory>

class DXTToast2View : public pf::View {
public:
    explicit DXTToast2View(pf::Rect frame);

    // Builds a view of type T from a frame: makes the subviews, then setup().
    template <class T>
    static std::shared_ptr<T> make(pf::Rect frame) {
        auto v = std::make_shared<T>(frame);
        v->setup();
        return v;
    }

    const std::shared_ptr<pf::Label>& textLabel() const { return textLabel_; }
    const std::shared_ptr<pf::VectorAnimationView>& animateView() const { return animateView_; }
    const std::shared_ptr<pf::View>& contentView() const { return contentView_; }

    // The virtual steps, in their order.
    virtual void setup();
    virtual void setupSubviews();
    virtual void setupTextLabel();
    virtual void setupAnimateView();
    // Target of the overlay's tap recogniser: swallows the tap.
    void onTag() {}

    static constexpr double kBoxWidth = 146;
    static constexpr double kBoxCornerRadius = 8;
    static constexpr double kAnimationSide = 84;
    static constexpr double kLabelTopWithAnimation = 72;
    static constexpr double kMargin = 16;

private:
    std::shared_ptr<pf::Label> textLabel_;
    std::shared_ptr<pf::VectorAnimationView> animateView_;
    std::shared_ptr<pf::View> contentView_;
};

class DXTInfoView : public DXTToast2View {
public:
    using DXTToast2View::DXTToast2View;
    void setupSubviews() override;
};

class DXTSuccessView : public DXTToast2View {
public:
    using DXTToast2View::DXTToast2View;
    void setupAnimateView() override;
};

class DXTLoadingView : public DXTToast2View {
public:
    using DXTToast2View::DXTToast2View;
    void setupAnimateView() override;
};
