#pragma once
// The scan module's part of the app's start-up: the quick actions and the
// shortcut open the real scan screen, and a finished scan lands on a
// document preview.

#include "AppFrame/Delegate/AppMainServices.h"
#include "Model/DXImageFolderAgg.h"
#include "Platform/UI/ViewController.h"

#include <memory>

class DXScanAppModule {
public:
    DXScanAppModule() = delete;
    static void install(AppMainServices& services);
};

// A thin document preview until the preview module provides the real one:
// the document's name as its title and the page's rendered image, nothing
// more (no paging, editing, sharing or adding pages).
class DXScanThinPreviewController : public pf::ViewController {
public:
    DXScanThinPreviewController(DXImageFolderAggPtr model, long index);
    std::string className() const override { return "DXPreviewController"; }
    const DXImageFolderAggPtr& model() const { return model_; }
    long index() const { return index_; }
    void viewDidLoad() override;

private:
    DXImageFolderAggPtr model_;
    long index_ = 0;
};
