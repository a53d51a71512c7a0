#pragma once
// A self-sizing dark message label centred in a container; one shared toast
// for the whole app, faded in when it first appears and out by hideToast.

#include "Platform/UI/Label.h"

#include <memory>

class DXDetectorToast : public pf::View {
public:
    static constexpr double kInset = 13;
    static constexpr double kMaxShare = 0.8;
    static constexpr double kFade = 0.2;

    explicit DXDetectorToast(const pf::ViewPtr& container);
    std::string className() const override { return "DXDetectorToast"; }

    pf::View* containerView() const { return container_.lock().get(); }
    const std::shared_ptr<pf::Label>& messageLabel() const { return messageLabel_; }
    void setMessage(const std::string& message);

    static void toastMessage(const std::string& message, const pf::ViewPtr& view) { toastMessage(message, view, 0); }
    static void toastMessage(const std::string& message, const pf::ViewPtr& view, double offset);
    static void hideToast();
    static std::shared_ptr<DXDetectorToast> sharedToast();

private:
    std::weak_ptr<pf::View> container_;
    std::shared_ptr<pf::Label> messageLabel_;
};
