#pragma once
// Composes a greeting card: the background scaled to the card, the ink
// (the separated handwriting) scaled into the text area and drawn only where
// the background is not transparent, and the assisting picture over all.

#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"

class DXScanGreetingCardMaker {
public:
    // Synchronous; nothing when a picture has no bitmap, a size is not
    // positive, or rendering fails.
    static pf::ImagePtr makeCard(const pf::ImagePtr& background, const pf::ImagePtr& assist, const pf::ImagePtr& ink,
                                 pf::Size imageSize, pf::Rect textRect);
};
