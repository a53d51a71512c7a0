#pragma once
// The one hint toast of live detection: a dark rounded label centred
// horizontally in a view at a height given as a fraction of that view.

#include "Platform/UI/Label.h"

#include <memory>

class DXScanDetectToast : public pf::View {
public:
    static constexpr double kInset = 13;
    static constexpr double kMaxShare = 0.66;
    static constexpr double kFadeIn = 0.2;

    static const std::shared_ptr<DXScanDetectToast>& shared();
    // Shows `message` in `view` with its centre at offset × the view's
    // height; an empty message hides the toast.
    static void show(const std::string& message, const pf::ViewPtr& view, double offset);

    DXScanDetectToast();
    std::string className() const override { return "DXScanDetectToast"; }
    const std::shared_ptr<pf::Label>& messageLabel();

private:
    std::shared_ptr<pf::Label> messageLabel_;
};
