/*
 * Plays a corrected page over a host view in three stages: a perspective morph from a tilted
 * outline to an upright rectangle, a pause, and a linear flight to a target frame. One container
 * view carries the picture through all stages, and removing it clears the screen. The stages are
 * chained by callbacks that hold the views weakly, so a host that goes away midway ends the chain
 * early. Each path through the chain leads to the shared completion wrapper.
 */
#include "Modules/Scan/ScanMode/BatchMode/DXScanBatchAnimator.h"

#include "Platform/Foundation/Dispatch.h"
#include "Platform/UI/CustomAnimation.h"
#include "Platform/UI/ImageView.h"

#include <algorithm>
#include <memory>

namespace {

pf::Point lerp(pf::Point a, pf::Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

}  // namespace

void DXScanBatchAnimator::animateInView(const pf::ViewPtr& view, pf::Rect fromFrame, pf::Rect toFrame,
                                        pf::Size previewSize, const QuadrilateralPtr& cropQuad,
                                        const pf::ImagePtr& croppedImage, std::function<void()> completion) {
    // One call of the completion, whichever way the animation ends.
    auto done = std::make_shared<std::function<void()>>(std::move(completion));
    // The callback is moved out and the shared slot emptied before the call, so a second call,
    // even one made from inside the callback, finds null and does nothing.
    auto finish = [done] {
        auto c = std::move(*done);
        *done = nullptr;
        if (c) c();
    };
    pf::Size image = croppedImage ? croppedImage->size() : pf::Size{};
    // A null image has size zero and lands here too, which keeps the divisions below from dividing
    // by zero. The completion then runs before this method returns.
    if (!view || !cropQuad || !(image.width > 0) || !(image.height > 0)) {
        finish();
        return;
    }

    // The container lies over the preview; it takes no touches, so the
    // screen's controls behind it keep theirs.
    auto container = pf::makeView<pf::View>(fromFrame);
    // The flight ends outside the preview, so clipping would cut the page off on its way to the
    // button.
    container->setClipsToBounds(false);
    container->setUserInteractionEnabled(false);
    view->addSubview(container);

    // The upright page, fitted into the preview box.
    double h = previewSize.height;
    double w = h / image.height * image.width;
    // A 600 × 400 page in a 310 × 400 box first gets w = 600, which is too wide, so w becomes 310
    // and h about 207.
    if (previewSize.width < w) {
        w = previewSize.width;
        h = w / image.width * image.height;
    }
    auto imageView = pf::makeView<pf::ImageView>(croppedImage);
    imageView->setContentMode(pf::ContentMode::ScaleAspectFit);
    imageView->setFrame({(fromFrame.width() - w) / 2, (fromFrame.height() - h) / 2, w, h});
    imageView->setAccessibilityIdentifier("scan.batch.flyingPage");
    container->addSubview(imageView);
    // The layer turns about its top-left corner; T0 keeps it where its frame was.
    const pf::Point origin = imageView->frame().origin;
    imageView->setAnchorPoint({0, 0});
    const pf::Transform3D t0 = pf::Transform3D::translation(-w / 2, -h / 2);

    const pf::Rect bounds = imageView->bounds();
    // The outline moves from container coordinates into the picture's own: with the picture at
    // (45, 60), a corner at (70, 80) becomes (25, 20).
    const Quadrilateral start(cropQuad->topLeft - origin, cropQuad->topRight - origin,
                              cropQuad->bottomRight - origin, cropQuad->bottomLeft - origin);
    const Quadrilateral end(bounds);
    auto place = [bounds, start, end, t0](pf::View& target, double t) {
        // The corner order here is bottom left before bottom right, unlike the Quadrilateral
        // constructor above; swapping them would twist the page.
        target.setTransform3D(Quadrilateral::transformFromRectToPoints(
                                  bounds, lerp(start.topLeft, end.topLeft, t), lerp(start.topRight, end.topRight, t),
                                  lerp(start.bottomLeft, end.bottomLeft, t), lerp(start.bottomRight, end.bottomRight, t))
                                  .concat(t0));
    };
    place(*imageView, 0);

    // Each frame adds the time since the start, not since the last frame, so
    // the unfolding speeds up.
    auto accumulated = std::make_shared<double>(0);
    std::weak_ptr<pf::View> weakContainer = container;
    std::weak_ptr<pf::View> weakImage = imageView;
    auto morph = pf::CustomAnimation::make(
        [accumulated, place](pf::View& target, double sinceStart) {
            *accumulated += sinceStart;
            place(target, std::min(*accumulated, 1.0));
            return *accumulated < 1;
        },
        [weakContainer, weakImage, toFrame, finish](bool) {
            pf::DispatchQueue::main()->asyncAfter(kFlyDelay, [weakContainer, weakImage, toFrame, finish] {
                auto container = weakContainer.lock();
                auto imageView = weakImage.lock();
                if (!container || !imageView || !container->superview()) {
                    if (container) container->removeFromSuperview();
                    finish();
                    return;
                }
                // The morph ended on the plain frame: the same picture without the layer transform.
                imageView->setTransform3D(pf::Transform3D::identity());
                imageView->setAnchorPoint({0.5, 0.5});
                // The target is given in the host's coordinates, but the picture lives in the
                // container: with the container at (0, 91), a button at (298, 700) becomes (298,
                // 609).
                pf::Rect target = container->superview()->convertRectTo(toFrame, container.get());
                pf::AnimationOptions linear;
                linear.curve = pf::AnimationCurve::Linear;
                pf::View::animate(kFlyDuration, 0, linear, [imageView, target] { imageView->setFrame(target); },
                                  [weakContainer, finish](bool) {
                                      if (auto c = weakContainer.lock()) c->removeFromSuperview();
                                      finish();
                                  });
            });
        });
    morph->addTo(imageView, kMorphKey);
}
