#include "Modules/Scan/DXScanAppModule.h"

#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "Modules/Scan/Crop/DXScanCropViewController.h"
#include "Modules/Scan/DXScanMainCameraViewController.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"

namespace {

void pushThinPreview(pf::ViewController& from, const DXImageFolderAggPtr& model, long index) {
    auto preview = std::make_shared<DXScanThinPreviewController>(model, index);
    if (auto* nav = from.navigationController()) nav->pushViewController(preview, true);
}

}  // namespace

DXScanThinPreviewController::DXScanThinPreviewController(DXImageFolderAggPtr model, long index)
    : model_(std::move(model)), index_(index) {
    if (model_) setTitle(model_->name());
}

void DXScanThinPreviewController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(pf::Color::namedOr("style_neutrals_0", pf::Color::white()));
    auto title = pf::makeView<pf::Label>();
    title->setText(model_ ? model_->name() : "");
    title->setTextAlignment(pf::TextAlignment::Center);
    title->setAccessibilityIdentifier("preview.title");
    root->addSubview(title);
    double top = DXUIDesign::safeAeraInsets().top;
    title->constrain(pf::LayoutAttribute::Top, root, pf::LayoutAttribute::Top, top);
    title->constrain(pf::LayoutAttribute::Leading, root, pf::LayoutAttribute::Leading);
    title->constrain(pf::LayoutAttribute::Trailing, root, pf::LayoutAttribute::Trailing);
    title->constrain(pf::LayoutAttribute::Height, DXUIDesign::navigationBarHeight());

    auto page = pf::makeView<pf::ImageView>();
    page->setContentMode(pf::ContentMode::ScaleAspectFit);
    page->setAccessibilityIdentifier("preview.page");
    if (model_) page->setImage(model_->composeImageWithIndex(index_));
    root->addSubview(page);
    page->constrain(pf::LayoutAttribute::Top, title, pf::LayoutAttribute::Bottom, 8);
    page->constrain(pf::LayoutAttribute::Leading, root, pf::LayoutAttribute::Leading, 16);
    page->constrain(pf::LayoutAttribute::Trailing, root, pf::LayoutAttribute::Trailing, -16);
    page->constrain(pf::LayoutAttribute::Bottom, root, pf::LayoutAttribute::Bottom,
                    -(DXUIDesign::safeAeraInsets().bottom + 16));
}

void DXScanAppModule::install(AppMainServices& services) {
    services.isCameraScreenAlive = [] { return !DXScanBasicCameraViewController::liveScanningStamps().empty(); };
    services.makeScanCamera = [](bool importOnceAfterAppeared) -> pf::ViewControllerPtr {
        auto camera = std::make_shared<DXScanMainCameraViewController>();
        camera->importOnceAfterAppeared = importOnceAfterAppeared;
        return camera;
    };
    // The preview module, when linked, installs its own openers after this.
    if (!DXScanCropViewController::previewOpener())
        DXScanCropViewController::previewOpener() = [](DXScanCropViewController& from,
                                                       const DXScanCropViewController::PreviewRequest& request) {
            pushThinPreview(from, request.model, request.index);
        };
    if (!DXScanMainCameraViewController::previewOpener())
        DXScanMainCameraViewController::previewOpener() = pushThinPreview;
}
