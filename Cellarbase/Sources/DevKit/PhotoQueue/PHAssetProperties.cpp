/*
 * Answers availability questions from an asset's first resource, and the editing question from the
 * library's current record.
 */
#include "Cellarbase/Sources/DevKit/PhotoQueue/PHAssetProperties.h"

#include <optional>

namespace {

// An empty result means unknown (no resource, or a value that is not Boolean). Both callers turn
// that into false, so isLocallyAvailable and needsDownload are not opposites.
std::optional<bool> firstResourceFlag(const pf::PHAsset& asset) {
    auto resources = pf::PHAssetResource::assetResources(asset);
    if (resources.empty()) return std::nullopt;
    auto v = resources.front().valueForKey(pf::kPHAssetResourceLocallyAvailableKey);
    if (!v.isBool()) return std::nullopt;
    return v.asBool();
}

}  // namespace

bool isLocallyAvailable(const pf::PHAsset& asset) { return firstResourceFlag(asset).value_or(false); }

bool needsDownload(const pf::PHAsset& asset) {
    auto flag = firstResourceFlag(asset);
    return flag.has_value() && !*flag;
}

bool canEditContent(const pf::PHAsset& asset) {
    auto found = pf::PHPhotoLibrary::shared().fetchAssetsWithLocalIdentifiers({asset.localIdentifier()});
    if (found.empty()) return false;
    return found.front()->canPerformEditOperation(pf::PHAssetEditOperation::Content);
}
