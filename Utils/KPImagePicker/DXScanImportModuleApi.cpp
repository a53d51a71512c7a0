/*
 * A request lives in pending_ from the push of the picker until either ending, import or close,
 * reaches answer(). The picker knows this object only as its weak delegate.
 */
#include "Utils/KPImagePicker/DXScanImportModuleApi.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/UI/NavigationController.h"

DXScanImportModuleApi& DXScanImportModuleApi::shared() {
    // Held by a shared_ptr because shared_from_this(), used to set the delegate, needs one.
    static std::shared_ptr<DXScanImportModuleApi> instance = std::make_shared<DXScanImportModuleApi>();
    return *instance;
}

void DXScanImportModuleApi::showAlbumImportPageFrom(pf::ViewController& presenter, long limitCount,
                                                   Completion completion) {
    auto* nav = presenter.navigationController();
    if (pending_ || !nav) {
        if (completion) completion({});
        return;
    }
    pending_ = std::move(completion);
    auto picker = std::make_shared<KPAlbumImagesController>();
    picker->imageOnly = true;
    picker->includeICloud = false;
    picker->maxCount = limitCount;
    picker->delegate = std::static_pointer_cast<KPAlbumImagesControllerDelegate>(shared_from_this());
    // Kept weakly: the navigation stack owns the picker, and this object must not prolong its
    // life.
    picker_ = picker;
    nav->pushViewController(picker, true);
}

void DXScanImportModuleApi::kp_onAnalysisEventWithEvent(const std::string& event, const pf::Dictionary& params) {
    if (params.empty()) DXStatisticTool::trackEvent(event);
    else DXStatisticTool::trackEvent(event, params);
}

void DXScanImportModuleApi::kp_onImportFinishWithImages(const std::vector<pf::PHAssetPtr>& images,
                                                       KPAlbumImagesController&) {
    answer(images);
}

void DXScanImportModuleApi::kp_onClose(KPAlbumImagesController&) { answer({}); }

void DXScanImportModuleApi::answer(std::vector<pf::PHAssetPtr> assets) {
    // The state is cleared before the completion runs, so the completion may open the picker
    // again. The explicit null is needed because a moved-from std::function has an unspecified
    // value.
    auto completion = std::move(pending_);
    pending_ = nullptr;
    picker_.reset();
    if (completion) pf::runOnMain([completion, assets = std::move(assets)] { completion(assets); });
}
