#pragma once
// The in-app photo picker as the scan screens use it: pushed on the caller's
// navigation controller, it ends either in an import of the chosen photos
// (in the order they were picked) or in a close. This is the picker's outer
// contract only; the grid, albums and pick gestures belong to the photo
// picker module and are not here yet, so the choice arrives through
// importSelection().

#include "Platform/Photos/PHAsset.h"
#include "Platform/UI/ViewController.h"

#include <memory>
#include <string>
#include <vector>

class KPAlbumImagesController;

class KPAlbumImagesControllerDelegate {
public:
    virtual ~KPAlbumImagesControllerDelegate() = default;
    virtual void kp_onAnalysisEventWithEvent(const std::string& event, const pf::Dictionary& params) {}
    // False stops the import (the picker stays).
    virtual bool kp_onShouldImportFinshWithImages(const std::vector<pf::PHAssetPtr>& images,
                                                  KPAlbumImagesController& controller) {
        return true;
    }
    virtual void kp_onImportFinishWithImages(const std::vector<pf::PHAssetPtr>& images,
                                             KPAlbumImagesController& controller) {}
    virtual void kp_onClose(KPAlbumImagesController& controller) {}
};

class KPAlbumImagesController : public pf::ViewController {
public:
    static constexpr const char* kImportEvent = "dx_1_2_import_import";

    std::string className() const override { return "KPAlbumImagesController"; }

    bool imageOnly = true;
    bool includeICloud = false;
    long maxCount = 0;  // 0: no limit
    std::weak_ptr<KPAlbumImagesControllerDelegate> delegate;

    void viewDidLoad() override;
    // The user confirms these photos (in pick order; beyond maxCount they are
    // left out, and so are videos when imageOnly).
    void importSelection(std::vector<pf::PHAssetPtr> assets);
    // The user closes the picker without importing.
    void close();
};
