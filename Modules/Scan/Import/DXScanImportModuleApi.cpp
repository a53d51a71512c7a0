/*
 * Opens the album picker for a caller and passes its outcome back through one stored completion,
 * which also marks a request as open. A request stores the completion and pushes the picker with
 * the shared object as its delegate; the pick or close callback then ends it through finish(). The
 * picker's events go on to the app's statistics.
 */
#include "Modules/Scan/Import/DXScanImportModuleApi.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "Platform/UI/NavigationController.h"

const std::shared_ptr<DXScanImportModuleApi>& DXScanImportModuleApi::shared() {
    static const auto api = std::make_shared<DXScanImportModuleApi>();
    return api;
}

void DXScanImportModuleApi::showAlbumImportPageFrom(pf::ViewController& from, bool singleSelect, Completion completion) {
    showAlbumImportPageFrom(from, singleSelect ? 1L : 0L, std::move(completion));
}

void DXScanImportModuleApi::showAlbumImportPageFrom(pf::ViewController& from, long limitCount, Completion completion) {
    auto& api = shared();
    if (api->completion) {
        if (completion) completion({});
        return;
    }
    auto* navigation = from.navigationController();
    // Without a navigation stack no picker can be shown: the request ends at
    // once with nothing instead of blocking every later one.
    if (!navigation) {
        if (completion) completion({});
        return;
    }
    auto picker = KPAlbumImagesController::make();
    picker->includeICloud = true;
    picker->imageOnly = true;
    picker->delegate = api;
    picker->limitCount = limitCount;
    api->completion = std::move(completion);
    navigation->pushViewController(picker, true);
}

void DXScanImportModuleApi::finish(std::vector<pf::PHAssetPtr> assets) {
    // The member is emptied before the call, so the completion can request a new import without
    // being refused, and a close reported after a pick finds nothing left to call.
    auto done = std::move(completion);
    completion = nullptr;
    if (done) done(std::move(assets));
}

void DXScanImportModuleApi::kp_onImportFinishWithImages(const std::vector<pf::PHAssetPtr>& images, KPAlbumImagesController&) {
    finish(images);
}

void DXScanImportModuleApi::kp_onCloseWithController(KPAlbumImagesController&) { finish({}); }

void DXScanImportModuleApi::kp_onAnalysisEventWithEvent(const std::string& event, const std::optional<pf::Dictionary>& params) {
    // One value that is no string drops the whole dictionary; the event is still tracked, without
    // parameters.
    bool allStrings = params.has_value();
    if (params)
        for (const auto& [key, value] : *params) allStrings = allStrings && value.isString();
    DXStatisticTool::trackEvent(event, allStrings ? params : std::nullopt);
}
