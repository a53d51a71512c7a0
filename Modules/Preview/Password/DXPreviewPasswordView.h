#pragma once
// The PIN panel: placed over a host view, it collects a fixed number of
// characters from the number pad, one dot per position, and reports the
// outcome through its completion block. Modes: create a PIN (enter, then
// confirm), confirm or check an entry against a known PIN, or ask an outside
// check block. The entered text lives only in memory while the panel is used.
//
// A new show while an earlier caller still waits for its answer first tells
// that caller cancel, so nobody (a thread blocked on the answer, say) waits
// forever. Main thread only.

#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class DXPasswordViewType { create = 0, confirm = 1, check = 2, externalCheck = 3 };
enum class DXPasswordViewBackType { cancel = 0, fail = 1, done = 2 };

class DXPreviewPasswordView : public pf::View {
public:
    static constexpr int kViewTag = 20220816;
    static constexpr int kNumberPadKeyboard = 4;
    static constexpr double kFadeDuration = 0.3;
    static constexpr double kPageSlideDuration = 0.3;
    static constexpr double kClearDelay = 0.2;
    static constexpr const char* kDotImage = "preview_password";
    static constexpr const char* kDotInputImage = "preview_password_input";

    using CompleteBlock = std::function<void(DXPasswordViewBackType, const std::string&)>;
    using CheckHideBlock = std::function<bool(bool, const std::string&)>;

    DXPreviewPasswordView();
    ~DXPreviewPasswordView() override;
    std::string className() const override { return "DXPreviewPasswordView"; }
    void awakeFromNib() override;
    void layoutSubviews() override;

    // Makes a panel in `host`, or reuses the one already in its view tree.
    static std::shared_ptr<DXPreviewPasswordView> createPasswordViewIn(const pf::ViewPtr& host, int characterLimit);

    void showPasswordViewInView(const pf::ViewPtr& host, DXPasswordViewType type, const std::optional<std::string>& checkString,
                                const std::string& title, const std::string& subtitle, CompleteBlock completeBack);
    void showPasswordViewInView(const pf::ViewPtr& host, DXPasswordViewType type, const std::string& title,
                                const std::string& subtitle, CheckHideBlock checkHideBlock);
    void hidePasswordView(std::function<void()> continuation = nullptr);
    void closeAction();
    // When visible: hides, then reports cancel.
    void updateViewState();
    void reportCancel();
    void keyboardDidChangeFrame(const pf::Rect& keyboardEndFrame);

    // Key input.
    void insertText(const std::string& s);
    void deleteBackward();
    bool hasText() const { return text && !text->empty(); }
    bool canBecomeFirstResponder() const { return true; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;

    // State (public as the panel's fields are).
    int keyboardType = kNumberPadKeyboard;
    bool needHide = true;
    std::optional<std::string> text;
    int characterLimit = 4;
    DXPasswordViewType viewType = DXPasswordViewType::create;
    DXPasswordViewType currentType = DXPasswordViewType::create;
    std::optional<std::string> checkString;
    bool editAble = true;
    bool alwaysCheck = false;
    CompleteBlock completeBlock;
    CheckHideBlock checkHideBlock;

    // Outlets.
    std::shared_ptr<pf::View> contentView, passwordView, createPinView, confirmPinView;
    std::shared_ptr<pf::Label> titleLabel, subTitleLabel, confirmLabel, subConfirmLabel;
    std::shared_ptr<pf::Button> closeButton;
    std::vector<std::shared_ptr<pf::Button>> buttons;

    static double dotSpacing(int positions);
    // True while a shown panel has not yet answered its caller.
    bool isAwaitingAnswer() const { return awaiting_; }

private:
    void buildSubviews();
    void rebuildDots(int count);
    void applyDotRule();
    void show(const pf::ViewPtr& host, DXPasswordViewType type, const std::optional<std::string>& checkString,
              const std::string& title, const std::string& subtitle);
    void attachTo(const pf::ViewPtr& host);
    void completeEntry(const std::string& entered);
    void wrongEntry();
    void shake(int step, std::function<void()> done);
    void slidePage(bool forward);
    void clearEntryLater(double delay);
    void fadeOut(bool resign, std::function<void()> continuation);
    void report(DXPasswordViewBackType type, const std::string& value);

    bool awaiting_ = false;
    bool hiding_ = false;
    std::uint64_t keyboardObserver_ = 0, keyboardShowObserver_ = 0;
};
