#pragma once
// The full-screen menu that opens over the home screen's add button and
// offers the camera, the photo library and files. It places its own add
// button over the caller's, plays its opening and closing springs, and
// reports the choice through `clickEvent` (after it has started closing:
// its own close runs as a before-hook of both events).

#include "Cellarbase/Sources/DevKit/Event/ViewEvent.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/View.h"

#include <memory>

class DXHomeImportMenuView : public pf::View {
public:
    enum class ActionType { camera = 0, photos = 1, files = 2 };
    static constexpr double kOpenRotation = 3.9269908169872414;   // 5π/4
    static constexpr double kCloseRotation = 4.71238898038469;    // 3π/2
    static constexpr double kFadeDuration = 0.35;
    static constexpr double kSpringDuration = 0.4;

    // A fresh menu, as loaded from its layout.
    static std::shared_ptr<DXHomeImportMenuView> loadFromNib();
    DXHomeImportMenuView();
    std::string className() const override { return "DXHomeImportMenuView"; }
    void awakeFromNib() override;
    void layoutSubviews() override;

    void onImportButtonClickWithSender(const pf::View* sender);
    void show(const pf::ViewPtr& container, const pf::View& originatingButton);
    void dismiss();

    ViewEvent<ActionType, EventVoid>& clickEvent() { return clickEvent_; }
    ClickViewEvent& closeEvent() { return *closeEvent_; }

    // Outlets; the constraint constants are plain values laid out by
    // layoutSubviews (distances from the bottom edge, widths).
    std::shared_ptr<pf::Button> addButton, photosButton, filesButton, cameraButton;
    std::shared_ptr<pf::View> backgroundView;
    double addButtonY = 40;
    double photosButtonY = 0, filesButtonCenterY = 0, cameraButtonCenterY = 0;
    double photosButtonWidth = 0, filesButtonWidth = 0, cameraButtonWidth = 0;
    double addButtonRotation = 0;
    // The layout's own values that the opening springs grow to.
    static constexpr double kPhotosDesignY = 130, kFilesDesignCenterY = 250, kCameraDesignCenterY = 330;
    static constexpr double kChoiceDesignWidth = 180;
    static constexpr double kAddButtonSize = 64;

    int closeAnimationCount() const { return closeAnimations_; }

private:
    ViewEvent<ActionType, EventVoid> clickEvent_;
    ClickViewEventPtr closeEvent_;
    int closeAnimations_ = 0;
};
