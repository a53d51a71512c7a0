#pragma once
// The result of a QR code: its text, a fresh code drawn for that text, and
// copy, open, share and close. Only http and https links are opened.

#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <string>

class DXScanQRCodeResultViewController : public pf::ViewController {
public:
    static constexpr int kCodeSide = 540;

    // Pushes the screen when the presenter is in a navigation controller
    // (the completion runs once the push has finished), else presents it
    // full screen (the stand-in screens have no cross-dissolve transition).
    static std::shared_ptr<DXScanQRCodeResultViewController> show(const std::string& text, std::function<void()> completion,
                                                                  pf::ViewController& presenter);
    std::string className() const override { return "DXScanQRCodeResultViewController"; }

    std::string shareText;
    const std::shared_ptr<pf::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<pf::Label>& urlLabel() const { return urlLabel_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void onTextClick();
    void onCloseClick();
    void onOpenClick();
    void onShareClick();

private:
    std::shared_ptr<pf::ImageView> imageView_;
    std::shared_ptr<pf::Label> urlLabel_;
    std::shared_ptr<pf::Button> closeButton_, openButton_, shareButton_;
};
