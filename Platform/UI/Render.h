#pragma once
// Rendering view trees with cairo: every view draws its background (with
// corner radius), its content (View::draw), its subviews and its border,
// clipped when it clips, with its alpha and transform as they are on screen
// at this moment of the run loop's clock. Dynamic colours resolve against
// the view's appearance.

#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/UI/View.h"

#include <optional>

namespace pf {

// Draws `view` into ctx in the view's own bounds coordinates.
void renderView(GraphicsContext& ctx, const View& view);
// An image of `rect` (default: the bounds) of the view at `scale` (0: the
// main screen's); nothing for an empty rectangle.
ImagePtr snapshotView(const View& view, std::optional<Rect> rect = std::nullopt, double scale = 0, bool opaque = false);

}  // namespace pf
