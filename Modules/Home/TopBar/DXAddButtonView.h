#pragma once
// The empty-state add button: a guide picture, "Tap" and "Start to scan",
// and an add button over a white circle that pulses while in empty mode.
// Outside empty mode only the add button takes touches.

#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"

#include <cstdint>
#include <functional>
#include <memory>

// A round add button: the named artwork, else a disc in the primary colour
// with a plus, `size` points across.
std::shared_ptr<pf::Button> DXMakeAddButton(const char* imageName, double size);

class DXAddButtonView : public pf::View {
public:
    static constexpr double kPulseDuration = 2.0;

    explicit DXAddButtonView(std::function<void()> clickBlock);
    std::string className() const override { return "DXAddButtonView"; }
    void layoutSubviews() override;
    bool pointInside(pf::Point p) const override;

    void setEmptyMode(bool on);
    bool isEmptyMode() const { return emptyMode_; }
    void addButtonClicked();
    // The pulse's scale at a time into its cycle (1, 1.1, 1, 1.2, 1 at 0,
    // 0.15, 0.3, 0.7, 1 of the cycle).
    static double pulseScale(double cycleFraction);
    bool isPulsing() const { return pulsing_; }

    std::shared_ptr<pf::ImageView> bgImageView;
    std::shared_ptr<pf::Label> tapLabel, startToScanLabel;
    std::shared_ptr<pf::View> buttonAnimationBGView;
    std::shared_ptr<pf::Button> addButton;
    std::function<void()> clickBlock;

private:
    void pulse(std::uint64_t generation, std::size_t frame);
    bool emptyMode_ = false;
    bool pulsing_ = false;
    std::uint64_t generation_ = 0;
};
