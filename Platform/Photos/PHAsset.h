#pragma once
// The photo library's assets: one photo, video or audio item with a local
// identifier, a media type, its resources (each with a "locallyAvailable"
// flag) and, for the stand-in, the content a request delivers.
//
// Assets are shared objects; the library (PHPhotoLibrary) keeps the ones that
// can be fetched by identifier. Fields are guarded, since the image manager
// marks resources local from its worker thread while callers read them.

#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Image.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace pf {

enum class PHAssetMediaType { Unknown = 0, Image = 1, Video = 2, Audio = 3 };

// Content edit operations an asset may allow (the platform's numbering).
enum class PHAssetEditOperation { Delete = 1, Content = 2, Properties = 3 };

class PHAsset;
using PHAssetPtr = std::shared_ptr<PHAsset>;

// One stored file of an asset. Its values are read by key, as the platform's
// key-value access does ("locallyAvailable" is a Boolean).
class PHAssetResource {
public:
    explicit PHAssetResource(Dictionary values = {}) : values_(std::move(values)) {}
    Value valueForKey(const std::string& key) const;
    void setValue(const std::string& key, Value value) { values_[key] = std::move(value); }

    // The asset's resources, first the primary one; empty when it has none.
    static std::vector<PHAssetResource> assetResources(const PHAsset& asset);

private:
    Dictionary values_;
};

inline constexpr const char* kPHAssetResourceLocallyAvailableKey = "locallyAvailable";

class PHAsset {
public:
    PHAsset(std::string localIdentifier, PHAssetMediaType mediaType);

    // A photo whose full content is `image`; `local` says whether it is on
    // the device or only in the cloud library.
    static PHAssetPtr makeImage(const std::string& localIdentifier, ImagePtr image, bool local = true);
    // A video (bytes stand for the movie file).
    static PHAssetPtr makeVideo(const std::string& localIdentifier, std::vector<std::uint8_t> movie,
                                bool local = true);

    const std::string& localIdentifier() const { return localIdentifier_; }
    PHAssetMediaType mediaType() const { return mediaType_; }
    int pixelWidth() const;
    int pixelHeight() const;

    std::vector<PHAssetResource> resources() const;
    void setResources(std::vector<PHAssetResource> resources);
    // Sets "locallyAvailable" on every resource (the manager calls it after a
    // download from the cloud library).
    void setLocallyAvailable(bool local);

    ImagePtr image() const;
    // The encoded content a data request delivers: PNG of the image for a
    // photo, the movie bytes for a video.
    std::vector<std::uint8_t> contentData() const;

    bool canPerformEditOperation(PHAssetEditOperation op) const;
    void setEditOperations(std::set<PHAssetEditOperation> ops);

private:
    std::string localIdentifier_;
    PHAssetMediaType mediaType_;
    mutable std::mutex mutex_;
    std::vector<PHAssetResource> resources_;
    ImagePtr image_;
    std::vector<std::uint8_t> movie_;
    std::set<PHAssetEditOperation> editOperations_{PHAssetEditOperation::Delete, PHAssetEditOperation::Content,
                                                   PHAssetEditOperation::Properties};
};

// The library of assets that fetches find by identifier.
class PHPhotoLibrary {
public:
    static PHPhotoLibrary& shared();

    void addAsset(const PHAssetPtr& asset);
    void removeAsset(const std::string& localIdentifier);
    void removeAll();
    // The assets found for the identifiers, in the order asked, missing ones
    // left out.
    std::vector<PHAssetPtr> fetchAssetsWithLocalIdentifiers(const std::vector<std::string>& identifiers) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, PHAssetPtr> assets_;
};

}  // namespace pf
