#pragma once
// Gesture recognisers fed by the window's synthetic touches.
//
// States follow the platform: Possible, then for discrete gestures (tap,
// swipe) Recognized, for continuous ones (long press, pan, pinch, rotation)
// Began, Changed…, Ended or Cancelled; Failed when the touches do not make
// the gesture. Before leaving Possible the recogniser asks its view
// (gestureRecognizerShouldBegin) and its delegate; a no fails it. Targets run
// on every state change except Failed; a target bound to an owner is held
// weakly and skipped once the owner is gone.

#include "Platform/Graphics/Geometry.h"
#include "Platform/UI/Touch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pf {

class View;
class GestureRecognizer;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed, Recognized = Ended };

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& g) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& g, const Touch& t) { return true; }
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer& g, GestureRecognizer& other) {
        return false;
    }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;
    GestureRecognizer() = default;
    explicit GestureRecognizer(Action action) { addTarget(std::move(action)); }
    virtual ~GestureRecognizer();
    virtual std::string className() const;

    void addTarget(Action action);
    void addTarget(std::weak_ptr<const void> owner, Action action);
    void removeAllTargets() { targets_.clear(); }
    std::size_t targetCount() const { return targets_.size(); }

    GestureState state() const { return state_; }
    View* view() const { return view_; }
    void setView(View* v) { view_ = v; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool c) { cancelsTouches_ = c; }
    std::weak_ptr<GestureRecognizerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> d) { delegate_ = std::move(d); }
    std::size_t numberOfTouches() const { return active_.size(); }
    // Centroid of the active touches.
    Point locationInView(const View* v) const;

    // Touch delivery (from the window).
    virtual void touchesBegan(const std::vector<Touch>& touches);
    virtual void touchesMoved(const std::vector<Touch>& touches);
    virtual void touchesEnded(const std::vector<Touch>& touches);
    virtual void touchesCancelled(const std::vector<Touch>& touches);
    // Back to Possible once the touch sequence is over.
    virtual void reset();
    // Set by the window while another recogniser has taken the touches.
    void failIfPossible();
    bool hasRecognized() const { return recognizedInSequence_; }

protected:
    // Moves to a state, asking shouldBegin first when leaving Possible.
    // Returns false when the move was refused (the recogniser then failed).
    bool transition(GestureState s);
    void updateTouches(const std::vector<Touch>& touches);
    const std::vector<Touch>& activeTouches() const { return active_; }
    Point startCentroid() const { return startCentroid_; }

private:
    struct Target {
        bool weak;
        std::weak_ptr<const void> owner;
        Action action;
    };
    void fire();
    std::vector<Target> targets_;
    GestureState state_ = GestureState::Possible;
    View* view_ = nullptr;
    bool enabled_ = true, cancelsTouches_ = true;
    bool recognizedInSequence_ = false;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    std::vector<Touch> active_;
    Point startCentroid_;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired = 1;
    int numberOfTouchesRequired = 1;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;

private:
    std::size_t maxTouches_ = 0;
};

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    ~LongPressGestureRecognizer() override;
    double minimumPressDuration = 0.5;
    double allowableMovement = 10;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;
    void reset() override;

private:
    std::uint64_t timer_ = 0;
};

class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    std::size_t minimumNumberOfTouches = 1;
    std::size_t maximumNumberOfTouches = 1000;
    Point translationInView(const View* v) const;
    void setTranslation(Point t, const View* v);
    Point velocityInView(const View* v) const { return velocity_; }
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;
    void reset() override;

protected:
    // Whether a gesture starting at this window point may begin (edge pans).
    virtual bool acceptsStart(Point windowPoint) const { return true; }
    static constexpr double kHysteresis = 10;

private:
    Point origin_, last_, velocity_;
    double lastTime_ = 0;
};

// A pan that starts only within 20 points of the window's edge.
enum class RectEdge { Left, Right, Top, Bottom };
class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
public:
    using PanGestureRecognizer::PanGestureRecognizer;
    RectEdge edges = RectEdge::Left;

protected:
    bool acceptsStart(Point windowPoint) const override;
};

class PinchGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    double scale() const { return scale_; }
    void setScale(double s) { scale_ = s; }
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void reset() override;

private:
    double startDistance_ = 0, scale_ = 1;
};

class RotationGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    double rotation() const { return rotation_; }  // radians, clockwise positive
    void setRotation(double r) { rotation_ = r; }
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void reset() override;

private:
    double startAngle_ = 0, rotation_ = 0;
};

enum SwipeDirection : unsigned { SwipeRight = 1, SwipeLeft = 2, SwipeUp = 4, SwipeDown = 8 };
class SwipeGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    unsigned direction = SwipeRight;
    std::size_t numberOfTouchesRequired = 1;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;

private:
    Point start_;
};

}  // namespace pf
