#pragma once
// How the camera screens import photos from the library: one call opens the
// photo picker on the caller's navigation stack; its completion hears the
// picked assets in picking order, or an empty list when the user left. One
// request is open at a time; a second one completes at once with nothing.
// Main thread.

#include "Platform/UI/ViewController.h"
#include "Utils/KPImagePicker/Controllers/KPAlbumImagesController.h"

#include <functional>
#include <memory>
#include <vector>

class DXScanImportModuleApi : public KPAlbumImagesControllerDelegate {
public:
    using Completion = std::function<void(std::vector<pf::PHAssetPtr>)>;

    static void showAlbumImportPageFrom(pf::ViewController& from, long limitCount, Completion completion);
    static void showAlbumImportPageFrom(pf::ViewController& from, bool singleSelect, Completion completion);

    static const std::shared_ptr<DXScanImportModuleApi>& shared();
    bool hasOpenRequest() const { return static_cast<bool>(completion); }

    void kp_onImportFinishWithImages(const std::vector<pf::PHAssetPtr>& images, KPAlbumImagesController&) override;
    void kp_onCloseWithController(KPAlbumImagesController&) override;
    void kp_onAnalysisEventWithEvent(const std::string& event, const std::optional<pf::Dictionary>& params) override;
    bool kp_onShouldImportFinshWithImages(const std::vector<pf::PHAssetPtr>&, KPAlbumImagesController&) override {
        return true;
    }
    void kp_onSelectWithImages(const std::vector<pf::PHAssetPtr>&, KPAlbumImagesController&) override {}

private:
    void finish(std::vector<pf::PHAssetPtr> assets);
    Completion completion;
};
