#pragma once
// A shadowed tool bar whose subviews live in a rounded, coloured content
// area that fills the bar.

#include "Platform/UI/View.h"

class DXToolBar : public pf::View {
public:
    // The shadow the bar casts (the toolkit's views draw no shadows; the
    // values are kept for the renderer and for callers).
    struct Shadow {
        pf::Color color = pf::Color::black();
        pf::Size offset{0, -2};
        double radius = 5;
        double opacity = 0.2;
    };

    explicit DXToolBar(pf::Rect frame = {});

    const std::shared_ptr<pf::View>& contentView() const { return contentView_; }
    const Shadow& shadow() const { return shadow_; }

    // Any view other than the content area goes into the content area (the
    // toolkit's addSubview cannot be overridden, so bars are filled here).
    void addContentSubview(const pf::ViewPtr& view);
    void layoutSubviews() override;

private:
    void buildUI();
    std::shared_ptr<pf::View> contentView_;
    Shadow shadow_;
};
