#pragma once
// A self-contained view that draws a quad with a translucent fill and a
// stroked edge in its own drawing pass. Corners may be handed over from any
// thread; they are stored and drawn on the main queue.

#include "Platform/UI/View.h"

class DXRectangleView : public pf::View {
public:
    static constexpr double kEdgeWidth = 2;

    explicit DXRectangleView(pf::Rect frame = {});
    ~DXRectangleView() override;
    std::string className() const override { return "DXRectangleView"; }

    pf::Point topLeft, topRight, bottomLeft, bottomRight;
    bool isEmpty = false;
    pf::Color pathColor = pf::Color::white();
    pf::Color maskColor = pf::Color::white(1, 0.3);

    void drawEdgeWithTopLeft(pf::Point topLeft, pf::Point topRight, pf::Point bottomLeft, pf::Point bottomRight);
    // Corners back to zero, without a redraw.
    void reset();
    void draw(pf::GraphicsContext& ctx, const pf::Rect& rect) const override;
};
