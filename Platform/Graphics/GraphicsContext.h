#pragma once
// A bitmap drawing context over cairo, in points with y down. The bitmap has
// size × scale pixels; makeImage() turns it into an Image of that scale.
// Views draw themselves into one (see Platform/UI/Render.h), and the image
// helpers use it as the platform's bitmap image context.

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"

#include <memory>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace pf {

class GraphicsContext {
public:
    // A transparent (or, when opaque, black) bitmap; invalid when the size
    // or scale gives no pixels.
    GraphicsContext(Size points, double scale, bool opaque = false);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    bool valid() const { return cr_ != nullptr; }
    cairo_t* cairo() const { return cr_; }  // for path drawing
    Size size() const { return size_; }
    double scale() const { return scale_; }
    bool opaque() const { return opaque_; }

    void save();
    void restore();
    void translate(double x, double y);
    void scaleBy(double sx, double sy);
    void concat(const AffineTransform& t);
    void clipToRect(const Rect& r, double cornerRadius = 0);
    void fillRect(const Rect& r, const Color& color, double cornerRadius = 0);
    void strokeRect(const Rect& r, const Color& color, double lineWidth, double cornerRadius = 0);
    void drawImage(const Image& image, const Rect& r, double alpha = 1.0);
    // Everything drawn between begin and end is composited once with alpha.
    void beginTransparencyLayer();
    void endTransparencyLayer(double alpha);

    ImagePtr makeImage() const;

private:
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    Size size_;
    double scale_ = 1;
    bool opaque_ = false;
};

// Adds a rounded rectangle to the current path of cr.
void addRoundedRect(cairo_t* cr, const Rect& r, double radius);
void setSourceColor(cairo_t* cr, const Color& c);

}  // namespace pf
