/*
 * Draws a four-cornered outline with cairo from corners kept in the view's own coordinates. New
 * corners travel through the main queue and ask for a redraw, and the drawing pass then reads them
 * together with the colours and the empty flag. The view ignores touches, so they reach what lies
 * below.
 */
#include "Modules/Scan/Detect/DXRectangleView.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <cairo.h>

DXRectangleView::DXRectangleView(pf::Rect frame) : pf::View(frame) {
    setBackgroundColor(pf::Color::clear());
    setUserInteractionEnabled(false);
}

DXRectangleView::~DXRectangleView() { pf::consoleLine("DXRectangleView dealloc"); }

void DXRectangleView::drawEdgeWithTopLeft(pf::Point tl, pf::Point tr, pf::Point bl, pf::Point br) {
    // The block may run after the view is gone, so it holds a weak reference and then does
    // nothing.
    std::weak_ptr<pf::View> weak = weak_from_this();
    pf::DispatchQueue::main()->async([weak, tl, tr, bl, br] {
        auto self = std::static_pointer_cast<DXRectangleView>(weak.lock());
        if (!self) return;
        self->topLeft = tl;
        self->topRight = tr;
        self->bottomLeft = bl;
        self->bottomRight = br;
        self->setNeedsDisplay();
    });
}

// Writes on the calling thread, unlike drawEdgeWithTopLeft, so it belongs on the main queue.
void DXRectangleView::reset() { topLeft = topRight = bottomLeft = bottomRight = {}; }

void DXRectangleView::draw(pf::GraphicsContext& ctx, const pf::Rect& rect) const {
    cairo_t* cr = ctx.cairo();
    if (!cr) return;
    cairo_save(cr);
    // This early return needs its own cairo_restore, or the clearing operator would leak into
    // later drawing.
    if (isEmpty) {
        // Nothing at all, not even the background.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_rectangle(cr, rect.minX(), rect.minY(), rect.size.width, rect.size.height);
        cairo_fill(cr);
        cairo_restore(cr);
        return;
    }
    auto outline = [&] {
        cairo_new_path(cr);
        cairo_move_to(cr, topLeft.x, topLeft.y);
        cairo_line_to(cr, topRight.x, topRight.y);
        cairo_line_to(cr, bottomRight.x, bottomRight.y);
        cairo_line_to(cr, bottomLeft.x, bottomLeft.y);
        cairo_close_path(cr);
    };
    // The quad's inside replaces what is under it with the translucent mask.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    outline();
    pf::setSourceColor(cr, maskColor);
    cairo_fill(cr);
    // cairo_fill consumes the path, so the outline is built again for the stroke.
    outline();
    pf::setSourceColor(cr, pathColor);
    cairo_set_line_width(cr, kEdgeWidth);
    cairo_stroke(cr);
    cairo_restore(cr);
}
