#pragma once
// An image view: draws its image by its content mode. Takes no touches
// unless told to.

#include "Platform/Graphics/Image.h"
#include "Platform/UI/View.h"

namespace pf {

class ImageView : public View {
public:
    explicit ImageView(Rect frame = {});
    explicit ImageView(ImagePtr image);

    const ImagePtr& image() const { return image_; }
    void setImage(ImagePtr image);
    Size intrinsicContentSize(double widthLimit = 0) const override;
    Size sizeThatFits(Size size) const override;
    void draw(GraphicsContext& ctx, const Rect& rect) const override;

    // Where the image lands in `bounds` for a content mode.
    static Rect imageRect(Size image, const Rect& bounds, ContentMode mode);

private:
    ImagePtr image_;
};

}  // namespace pf
