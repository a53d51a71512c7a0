/*
 * Fills in the start-up hooks through which the app reaches the scan screens. The app gets a check
 * for a live camera screen and a factory for the scan camera. The crop and camera screens each get
 * an opener that pushes a document preview, marked with where it came from. An opener that is
 * already set is left alone.
 */
#include "Modules/Scan/DXScanAppModule.h"

#include "Modules/Preview/PreviewMain/DXPreviewController.h"
#include "Modules/Scan/Crop/DXScanCropViewController.h"
#include "Modules/Scan/DXScanMainCameraViewController.h"
#include "Platform/UI/NavigationController.h"

namespace {

// Where the preview was opened from, as the preview counts it.
constexpr long kFromCamera = 0;
constexpr long kFromCrop = 1;

// Without a navigation controller around the calling screen, nothing is shown.
void pushPreview(pf::ViewController& from, const DXImageFolderAggPtr& model, long viewType, long index) {
    auto preview = DXPreviewController::initFromViewType(viewType, model, index);
    if (auto* nav = from.navigationController()) nav->pushViewController(preview, true);
}

}  // namespace

void DXScanAppModule::install(AppMainServices& services) {
    // One live scanning stamp is enough to count as alive.
    services.isCameraScreenAlive = [] { return !DXScanBasicCameraViewController::liveScanningStamps().empty(); };
    services.makeScanCamera = [](bool importOnceAfterAppeared,
                                 std::shared_ptr<DXImageFolderVirtual> folder) -> pf::ViewControllerPtr {
        auto camera = std::make_shared<DXScanMainCameraViewController>();
        camera->importOnceAfterAppeared = importOnceAfterAppeared;
        camera->virtualModel = std::move(folder);
        return camera;
    };
    // The preview module, when linked, installs its own openers after this.
    if (!DXScanCropViewController::previewOpener())
        DXScanCropViewController::previewOpener() = [](DXScanCropViewController& from,
                                                       const DXScanCropViewController::PreviewRequest& request) {
            pushPreview(from, request.model, kFromCrop, request.index);
        };
    // Filled only while empty, so calling install again does not overwrite an opener set in the
    // meantime.
    if (!DXScanMainCameraViewController::previewOpener())
        DXScanMainCameraViewController::previewOpener() = [](pf::ViewController& from, const DXImageFolderAggPtr& model,
                                                             long index) { pushPreview(from, model, kFromCamera, index); };
}
