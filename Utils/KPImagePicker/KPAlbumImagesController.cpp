/*
 * Both endings tell the delegate first and then pop the screen, while a refused import leaves it
 * open.
 */
#include "Utils/KPImagePicker/KPAlbumImagesController.h"

#include "Platform/UI/NavigationController.h"

void KPAlbumImagesController::viewDidLoad() {
    view()->setBackgroundColor(pf::Color::white());
    setTitle("Photos");
}

void KPAlbumImagesController::importSelection(std::vector<pf::PHAssetPtr> assets) {
    std::vector<pf::PHAssetPtr> chosen;
    for (auto& a : assets) {
        // Skipped assets do not use up the limit: with maxCount 2 and imageOnly, photo, video,
        // photo, photo yields the first and third.
        if (!a || (imageOnly && a->mediaType() != pf::PHAssetMediaType::Image)) continue;
        if (maxCount > 0 && long(chosen.size()) >= maxCount) break;
        chosen.push_back(std::move(a));
    }
    auto d = delegate.lock();
    if (d) d->kp_onAnalysisEventWithEvent(kImportEvent, {});
    if (d && !d->kp_onShouldImportFinshWithImages(chosen, *this)) return;
    // Keeps the picker alive until the pop, even if the delegate drops the last other reference.
    auto keep = shared_from_this();
    if (d) d->kp_onImportFinishWithImages(chosen, *this);
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void KPAlbumImagesController::close() {
    auto keep = shared_from_this();
    if (auto d = delegate.lock()) d->kp_onClose(*this);
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}
