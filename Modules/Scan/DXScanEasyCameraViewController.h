#pragma once
// The one-shot capture screen: takes one photo, from the camera or the
// album, and hands it with its page quad to its delegate, which writes it
// where it belongs. It writes no pages itself.

#include "Modules/Scan/DXScanEasyCameraViewControllerDelegate.h"
#include "Platform/UI/ViewController.h"

#include <any>
#include <memory>

class DXScanEasyCameraViewController : public pf::ViewController {
public:
    std::string className() const override { return "DXScanEasyCameraViewController"; }

    std::weak_ptr<DXScanEasyCameraViewControllerDelegate> delegate;
    // Opaque value for the opener (the crop screen keeps the page index here).
    std::any context;
};
