#pragma once
// Albums of the photo library: the user's own albums and the smart albums
// the library keeps (user library, favourites, videos …), each holding
// assets by identifier in its own order.

#include "Platform/Photos/PHAsset.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {

enum class PHAssetCollectionType { Album = 1, SmartAlbum = 2, Moment = 3 };

// The platform's numbering.
enum class PHAssetCollectionSubtype {
    AlbumRegular = 2,
    AlbumSyncedEvent = 3,
    AlbumSyncedFaces = 4,
    AlbumSyncedAlbum = 5,
    AlbumImported = 6,
    AlbumMyPhotoStream = 100,
    AlbumCloudShared = 101,
    SmartAlbumGeneric = 200,
    SmartAlbumPanoramas = 201,
    SmartAlbumVideos = 202,
    SmartAlbumFavorites = 203,
    SmartAlbumTimelapses = 204,
    SmartAlbumAllHidden = 205,
    SmartAlbumRecentlyAdded = 206,
    SmartAlbumBursts = 207,
    SmartAlbumSlomoVideos = 208,
    SmartAlbumUserLibrary = 209,
    SmartAlbumSelfPortraits = 210,
    SmartAlbumScreenshots = 211,
    SmartAlbumDepthEffect = 212,
    SmartAlbumLivePhotos = 213,
    Any = 0x7FFFFFFF,
};

class PHAssetCollection;
using PHAssetCollectionPtr = std::shared_ptr<PHAssetCollection>;

class PHAssetCollection {
public:
    PHAssetCollection(std::string localIdentifier, std::string title, PHAssetCollectionType type,
                      PHAssetCollectionSubtype subtype, std::vector<std::string> assetIdentifiers = {});

    const std::string& localIdentifier() const { return localIdentifier_; }
    const std::string& localizedTitle() const { return title_; }
    PHAssetCollectionType assetCollectionType() const { return type_; }
    PHAssetCollectionSubtype assetCollectionSubtype() const { return subtype_; }
    const std::vector<std::string>& assetIdentifiers() const { return assetIdentifiers_; }

    // The shared library's collections of this type and subtype (Any: all
    // of the type), in the library's order.
    static std::vector<PHAssetCollectionPtr> fetchAssetCollectionsWithType(PHAssetCollectionType type,
                                                                           PHAssetCollectionSubtype subtype);

private:
    std::string localIdentifier_, title_;
    PHAssetCollectionType type_;
    PHAssetCollectionSubtype subtype_;
    std::vector<std::string> assetIdentifiers_;
};

}  // namespace pf
