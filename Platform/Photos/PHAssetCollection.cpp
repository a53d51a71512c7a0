/*
 * Stores an album as a list of asset identifiers and finds albums in the shared library by type
 * and subtype; the assets themselves are looked up only when PHAsset fetches them.
 */
#include "Platform/Photos/PHAssetCollection.h"

namespace pf {

PHAssetCollection::PHAssetCollection(std::string localIdentifier, std::string title, PHAssetCollectionType type,
                                     PHAssetCollectionSubtype subtype, std::vector<std::string> assetIdentifiers)
    : localIdentifier_(std::move(localIdentifier)),
      title_(std::move(title)),
      type_(type),
      subtype_(subtype),
      assetIdentifiers_(std::move(assetIdentifiers)) {}

std::vector<PHAssetCollectionPtr> PHAssetCollection::fetchAssetCollectionsWithType(PHAssetCollectionType type,
                                                                                   PHAssetCollectionSubtype subtype) {
    std::vector<PHAssetCollectionPtr> out;
    // collections() returns a copied list, so this loop runs without the library's lock.
    for (const auto& c : PHPhotoLibrary::shared().collections())
        if (c->assetCollectionType() == type && (subtype == PHAssetCollectionSubtype::Any || c->assetCollectionSubtype() == subtype))
            out.push_back(c);
    return out;
}

}  // namespace pf
