#pragma once
// A screen base class with two alert helpers. Both may be called from any
// thread: the alert is built and presented on the main queue.

#include "Platform/UI/ViewController.h"

#include <functional>
#include <optional>
#include <string>

class DXBaseViewController : public pf::ViewController {
public:
    using pf::ViewController::ViewController;

    // An alert titled `text` with a single OK button.
    void showAlertWithString(const std::optional<std::string>& text);
    // A cancel button only for a non-empty cancel title; always an OK button,
    // titled `okStr` when given (an empty string counts as given), else the
    // localised "OK". Presented without animation.
    void showAlertWithTitle(const std::optional<std::string>& title, const std::optional<std::string>& message,
                            const std::optional<std::string>& cancelStr, const std::optional<std::string>& okStr,
                            std::function<void()> cancelBlock, std::function<void()> okBlock);
};
