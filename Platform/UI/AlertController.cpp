/*
 * Builds a modal alert and runs its actions by title. The texts, fields and actions have to be in
 * place before the first layout: loadView makes just the dimmed root, and the first layout pass
 * then builds the box from the stored values. A tap on one of the buttons goes through tapAction,
 * the same path that code can call directly, which finds the action, dismisses the alert and runs
 * the handler.
 */
#include "Platform/UI/AlertController.h"

#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"

namespace pf {
namespace {
constexpr double kAlertWidth = 270;
constexpr double kRowHeight = 44;
}  // namespace

AlertController::AlertController(std::optional<std::string> title, std::optional<std::string> message, AlertStyle style)
    : title_(std::move(title)), message_(std::move(message)), style_(style) {
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
}

void AlertController::addTextField(const std::function<void(TextField&)>& configure) {
    auto f = makeView<TextField>(Rect{0, 0, kAlertWidth - 32, 30});
    f->setBorderWidth(0.5);
    f->setBorderColor(Color::gray());
    // The caller's changes come after the defaults, so they can override the border or frame set
    // here.
    if (configure) configure(*f);
    textFields_.push_back(f);
}

bool AlertController::tapAction(const std::string& title) {
    for (const auto& a : actions_) {
        if (a.title != title || !a.enabled) continue;
        // The handler is copied and the controller held by a shared pointer before the dismissal,
        // which may drop the last outside reference and with it actions_.
        auto handler = a.handler;
        auto keep = shared_from_this();
        dismissViewController(false);
        if (handler) handler();
        return true;
    }
    return false;
}

void AlertController::loadView() {
    // A dimmed backdrop with a white box: title, message, fields, one row per action.
    auto root = makeView<View>(Screen::main().bounds());
    root->setBackgroundColor(Color(0, 0, 0, 0.2));
    setView(root);
}

void AlertController::viewWillLayoutSubviews() {
    auto root = view();
    if (!root->subviews().empty()) return;  // built once, on the first layout
    auto box = makeView<View>();
    box->setBackgroundColor(Color::dynamic({0.97, 0.97, 0.97, 1}, {0.17, 0.17, 0.18, 1}));
    box->setCornerRadius(14);
    box->setClipsToBounds(true);
    box->setAccessibilityIdentifier("alert");
    double y = 16;
    auto addLabel = [&](const std::string& text, Font font) {
        auto l = makeView<Label>();
        l->setText(text);
        l->setFont(font);
        l->setNumberOfLines(0);
        l->setTextAlignment(TextAlignment::Center);
        // Text wraps at 238 points, the box width less 16 on each side, and its measured height
        // moves y down for the next item.
        Size s = l->sizeThatFits({kAlertWidth - 32, INFINITY});
        l->setFrame({16, y, kAlertWidth - 32, s.height});
        y += s.height + 4;
        box->addSubview(l);
    };
    if (title_ && !title_->empty()) addLabel(*title_, Font::systemFont(17, FontWeight::Semibold));
    if (message_ && !message_->empty()) addLabel(*message_, Font::systemFont(13));
    for (auto& f : textFields_) {
        f->setFrame({16, y + 4, kAlertWidth - 32, 30});
        box->addSubview(f);
        y += 38;
    }
    y += 12;
    for (const auto& a : actions_) {
        auto b = makeView<Button>(ButtonType::System, Rect{0, y, kAlertWidth, kRowHeight});
        b->setTitle(a.title);
        b->setAccessibilityLabel(a.title);
        if (a.style == AlertActionStyle::Destructive) b->setTitleColor(Color::red());
        if (a.style == AlertActionStyle::Cancel) b->titleLabel()->setFont(Font::systemFont(17, FontWeight::Semibold));
        b->setEnabled(a.enabled);
        // The controller owns the view tree and so this button; a strong capture would form a
        // cycle and keep the alert alive.
        std::weak_ptr<ViewController> weak = weak_from_this();
        std::string title = a.title;
        b->addTarget([weak, title](Control&, ControlEvents) {
            if (auto self = std::static_pointer_cast<AlertController>(weak.lock())) self->tapAction(title);
        }, ControlEventTouchUpInside);
        box->addSubview(b);
        y += kRowHeight;
    }
    // By now y is the full box height. With no texts or fields and two actions it is 16 + 12 + 88
    // = 116, so on a 390 × 844 root the box starts at (60, 364).
    Rect r = root->bounds();
    box->setFrame({r.midX() - kAlertWidth / 2, r.midY() - y / 2, kAlertWidth, y});
    root->addSubview(box);
}

}  // namespace pf
