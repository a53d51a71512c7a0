/*
 * Draws the session's current frame into the view's bounds, placed by the gravity; without a
 * session, a frame or a positive area it draws nothing.
 */
#include "Platform/Capture/CapturePreviewView.h"

#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/Image.h"

#include <algorithm>

namespace pf {

CapturePreviewView::CapturePreviewView(std::shared_ptr<CaptureSession> session) : session_(std::move(session)) {
    if (session_) connection_->attach(session_);
    setClipsToBounds(true);
    setUserInteractionEnabled(false);
}

void CapturePreviewView::draw(GraphicsContext& ctx, const Rect& rect) const {
    if (!session_) return;
    cv::Mat frame = session_->currentFrame();
    Rect b = bounds();
    if (frame.empty() || b.size.width <= 0 || b.size.height <= 0) return;
    Rect target = b;
    if (gravity_ != CaptureVideoGravity::Resize) {
        double sx = b.size.width / frame.cols, sy = b.size.height / frame.rows;
        // The larger ratio covers the bounds, the smaller fits inside. A 1280 x 960 frame in 320 x
        // 480 has ratios 0.25 and 0.5: fill draws 640 x 480 from x -160, fit draws 320 x 240 from
        // y 120.
        double s = gravity_ == CaptureVideoGravity::ResizeAspectFill ? std::max(sx, sy) : std::min(sx, sy);
        Size drawn{frame.cols * s, frame.rows * s};
        target = Rect{{b.origin.x + (b.size.width - drawn.width) / 2, b.origin.y + (b.size.height - drawn.height) / 2},
                      drawn};
    }
    if (auto image = Image::fromMat(frame)) ctx.drawImage(*image, target);
}

}  // namespace pf
