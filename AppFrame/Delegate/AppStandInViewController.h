#pragma once
// A plain screen with a centred title, standing in for a screen of a module
// that is not linked into this build (home, scan camera, document preview).
// It answers the class name of the screen it stands for, so routing that
// tests a screen's class treats it like the real one.

#include "Platform/UI/ViewController.h"

#include <functional>
#include <string>

class AppStandInViewController : public pf::ViewController {
public:
    // `subject`: what the screen shows, e.g. the document of a preview.
    AppStandInViewController(std::string className, std::string text, std::string subject = {});
    std::string className() const override { return className_; }
    const std::string& subject() const { return subject_; }
    // Runs once, at the screen's first appearance.
    std::function<void()> onFirstAppearance;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    std::string className_, text_, subject_;
    bool appeared_ = false;
};
