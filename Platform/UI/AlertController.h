#pragma once
// Alerts and action sheets: title, message, actions and text fields. An
// alert is presented over its presenter (which stays on screen); tests read
// it and tap an action by title, which dismisses it and then runs the
// action's handler.

#include "Platform/UI/TextField.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {

enum class AlertStyle { ActionSheet, Alert };
enum class AlertActionStyle { Default, Cancel, Destructive };

struct AlertAction {
    std::string title;
    AlertActionStyle style = AlertActionStyle::Default;
    std::function<void()> handler;
    bool enabled = true;
};

class AlertController : public ViewController {
public:
    AlertController(std::optional<std::string> title, std::optional<std::string> message, AlertStyle style);
    static std::shared_ptr<AlertController> make(std::optional<std::string> title, std::optional<std::string> message,
                                                 AlertStyle style = AlertStyle::Alert) {
        return std::make_shared<AlertController>(std::move(title), std::move(message), style);
    }

    const std::optional<std::string>& alertTitle() const { return title_; }
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> m) { message_ = std::move(m); }
    AlertStyle preferredStyle() const { return style_; }
    void addAction(AlertAction action) { actions_.push_back(std::move(action)); }
    const std::vector<AlertAction>& actions() const { return actions_; }
    void addTextField(const std::function<void(TextField&)>& configure = nullptr);
    const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }

    // Taps the first enabled action with this title. Returns false if none.
    bool tapAction(const std::string& title);

    void loadView() override;
    void viewWillLayoutSubviews() override;

private:
    std::optional<std::string> title_, message_;
    AlertStyle style_;
    std::vector<AlertAction> actions_;
    std::vector<std::shared_ptr<TextField>> textFields_;
};

}  // namespace pf
