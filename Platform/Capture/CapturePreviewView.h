#pragma once
// The preview layer of a capture session, as a view: it draws the session's
// current frame into its bounds with the chosen gravity.

#include "Platform/Capture/CaptureSession.h"
#include "Platform/UI/View.h"

namespace pf {

enum class CaptureVideoGravity { Resize, ResizeAspect, ResizeAspectFill };

class CapturePreviewView : public View {
public:
    explicit CapturePreviewView(std::shared_ptr<CaptureSession> session);
    std::string className() const override { return "CapturePreviewView"; }
    const std::shared_ptr<CaptureSession>& session() const { return session_; }
    void setSession(std::shared_ptr<CaptureSession> session) { session_ = std::move(session); }
    CaptureVideoGravity videoGravity() const { return gravity_; }
    void setVideoGravity(CaptureVideoGravity g) { gravity_ = g; }
    const std::shared_ptr<CaptureConnection>& connection() const { return connection_; }
    void draw(GraphicsContext& ctx, const Rect& rect) const override;

private:
    std::shared_ptr<CaptureSession> session_;
    std::shared_ptr<CaptureConnection> connection_ = std::make_shared<CaptureConnection>();
    CaptureVideoGravity gravity_ = CaptureVideoGravity::ResizeAspect;
};

}  // namespace pf
