#pragma once
// Drives a window as a person would, for tests and the command-line host:
// finds views by accessibility identifier, label or shown text; taps,
// long-presses, drags, pinches and types through hit-testing and the gesture
// recognisers; reads and answers alerts; runs the main loop; takes
// screenshots. Each gesture advances the run loop's clock a little between
// touches, so use virtual time in tests.

#include "Platform/Graphics/Image.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Window.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pf {

class UITestDriver {
public:
    // The key window when none is given (looked up at each use).
    explicit UITestDriver(WindowPtr window = nullptr) : window_(std::move(window)) {}
    WindowPtr window() const;

    // Views on screen (not hidden, not transparent, inside the window).
    View* findByIdentifier(const std::string& id) const;
    // Accessibility label, else the shown text of a label or button.
    View* findByLabel(const std::string& label) const;
    // Text of a label, button title, text field (or its placeholder) or text view.
    View* findByText(const std::string& text) const;
    std::vector<View*> findAll(const std::function<bool(View&)>& match) const;
    // Every text on screen, in tree order.
    std::vector<std::string> visibleTexts() const;
    static std::string shownText(const View& v);

    // Acting. Points are in window coordinates.
    bool tap(View* v);
    void tap(Point p);
    void doubleTap(Point p);
    bool longPress(View* v, double seconds = 0.8);
    void drag(Point from, Point to, int steps = 10, double duration = 0.3);
    void pinch(Point center, double fromDistance, double toDistance, int steps = 10);
    // Taps the input to focus it, then types.
    bool typeText(View* input, const std::string& text);
    // The interactive back swipe from the left edge; abandoned stops short.
    void swipeBack(bool complete = true);

    AlertController* topAlert() const;
    bool tapAlertAction(const std::string& title);
    ViewController* topViewController() const;

    // Runs the main loop for `seconds` of its clock, then lays out.
    void run(double seconds);
    void settle();
    ImagePtr screenshot() const;
    bool saveScreenshot(const std::filesystem::path& path) const;

private:
    Point centerOf(View* v) const;
    void layout() const;
    WindowPtr window_;
    int nextTouch_ = 1;
};

}  // namespace pf
