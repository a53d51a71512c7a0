#pragma once
// The scan screens' entry into the photo picker: opens it with a limit and
// answers once, on the main thread, with the picked photos (empty when the
// picker was closed or could not be shown). One request at a time.

#include "Utils/KPImagePicker/KPAlbumImagesController.h"

#include <functional>
#include <memory>
#include <vector>

class DXScanImportModuleApi : public KPAlbumImagesControllerDelegate,
                              public std::enable_shared_from_this<DXScanImportModuleApi> {
public:
    using Completion = std::function<void(std::vector<pf::PHAssetPtr> assets)>;

    static DXScanImportModuleApi& shared();

    // Pushes the picker (images only, no cloud-only photos) on the
    // presenter's navigation controller; without one, or while an earlier
    // request is pending, the completion gets an empty list at once.
    void showAlbumImportPageFrom(pf::ViewController& presenter, long limitCount, Completion completion);
    bool isPending() const { return static_cast<bool>(pending_); }
    // The picker of the pending request, if any (the host and tests pick through it).
    std::shared_ptr<KPAlbumImagesController> currentPicker() const { return picker_.lock(); }

    void kp_onAnalysisEventWithEvent(const std::string& event, const pf::Dictionary& params) override;
    void kp_onImportFinishWithImages(const std::vector<pf::PHAssetPtr>& images,
                                     KPAlbumImagesController& controller) override;
    void kp_onClose(KPAlbumImagesController& controller) override;

private:
    void answer(std::vector<pf::PHAssetPtr> assets);
    Completion pending_;
    std::weak_ptr<KPAlbumImagesController> picker_;
};
