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
#include <optional>
#include <functional>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace pf {

enum class PHAssetMediaType { Unknown = 0, Image = 1, Video = 2, Audio = 3 };

// Where an asset comes from (a bit mask in fetch options).
enum PHAssetSourceType : int { PHAssetSourceTypeUserLibrary = 1, PHAssetSourceTypeCloudShared = 2,
                               PHAssetSourceTypeiTunesSynced = 4 };

enum class PHAuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3, Limited = 4 };

// What a fetch keeps and how it orders: hidden assets and the non-
// representative photos of a burst are left out unless asked for; a source
// mask of 0 keeps every source.
struct PHFetchOptions {
    bool includeHiddenAssets = false;
    bool includeAllBurstAssets = false;
    int includeAssetSourceTypes = 0;
    // Sort by creation date: true oldest first, false newest first, none:
    // the library's own order.
    std::optional<bool> sortByCreationDateAscending;
};

class PHAssetCollection;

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

    // A photo read from a file when first asked for (a library folder).
    static PHAssetPtr makeImageFile(const std::string& localIdentifier, const std::filesystem::path& file,
                                    double creationDate);

    // Fetches over the shared library.
    static std::vector<PHAssetPtr> fetchAssetsWithOptions(const PHFetchOptions& options);
    static std::vector<PHAssetPtr> fetchAssetsWithMediaType(PHAssetMediaType type, const PHFetchOptions& options);
    static std::vector<PHAssetPtr> fetchAssetsInAssetCollection(const PHAssetCollection& collection,
                                                               const PHFetchOptions& options);

    const std::string& localIdentifier() const { return localIdentifier_; }
    // Seconds since 1970.
    double creationDate() const { return creationDate_; }
    void setCreationDate(double seconds) { creationDate_ = seconds; }
    PHAssetSourceType sourceType() const { return sourceType_; }
    void setSourceType(PHAssetSourceType type) { sourceType_ = type; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    // A burst photo that is not its burst's representative.
    bool isBurstExtra() const { return burstExtra_; }
    void setBurstExtra(bool extra) { burstExtra_ = extra; }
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
    double creationDate_ = 0;
    PHAssetSourceType sourceType_ = PHAssetSourceTypeUserLibrary;
    bool hidden_ = false;
    bool burstExtra_ = false;
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::vector<PHAssetResource> resources_;
    mutable ImagePtr image_;  // a file-backed photo is read on first use
    std::vector<std::uint8_t> movie_;
    std::set<PHAssetEditOperation> editOperations_{PHAssetEditOperation::Delete, PHAssetEditOperation::Content,
                                                   PHAssetEditOperation::Properties};
};

// Told of every change of the library, on the main queue.
class PHPhotoLibraryChangeObserver {
public:
    virtual ~PHPhotoLibraryChangeObserver() = default;
    virtual void photoLibraryDidChange() = 0;
};

// The library: its assets in insertion order, its albums, the user's
// authorisation and the change observers. A folder of images can back it
// (loadFolder): each image file is a photo of the user library, each
// sub-folder an album of its images.
class PHPhotoLibrary {
public:
    static PHPhotoLibrary& shared();

    void addAsset(const PHAssetPtr& asset);
    void removeAsset(const std::string& localIdentifier);
    void removeAll();
    // The assets found for the identifiers, in the order asked, missing ones
    // left out.
    std::vector<PHAssetPtr> fetchAssetsWithLocalIdentifiers(const std::vector<std::string>& identifiers) const;
    std::vector<PHAssetPtr> allAssets() const;

    void addCollection(const std::shared_ptr<PHAssetCollection>& collection);
    std::vector<std::shared_ptr<PHAssetCollection>> collections() const;

    // Replaces the content with the folder's images (files the image type
    // reads, by extension); the smart albums are made from them.
    void loadFolder(const std::filesystem::path& folder);
    // "<root>/Media/DCIM" of the sandbox, where a person can drop photos.
    static std::filesystem::path defaultFolder();

    // Authorisation: the status, and what a request answers while it is not
    // determined (the user's choice; authorised unless set).
    static PHAuthorizationStatus authorizationStatus();
    static void setAuthorizationStatus(PHAuthorizationStatus status);
    static void setRequestAnswer(PHAuthorizationStatus answer);
    // The handler runs on a global queue, as the platform answers.
    static void requestAuthorization(std::function<void(PHAuthorizationStatus)> handler);

    void registerChangeObserver(const std::shared_ptr<PHPhotoLibraryChangeObserver>& observer);
    void unregisterChangeObserver(const PHPhotoLibraryChangeObserver* observer);

    // Runs `changes` (which adds through creation requests) and then the
    // completion on a global queue; refused without authorisation. Observers
    // hear of a change that went through.
    using ChangeCompletion = std::function<void(bool success, std::optional<std::string> error)>;
    void performChanges(std::function<void()> changes, ChangeCompletion completion);
    // Inside performChanges: a new photo of the image, written into the
    // library folder when there is one.
    void creationRequestForAssetFromImage(const ImagePtr& image);
    void creationRequestForAssetFromVideo(const std::filesystem::path& file);

    // Forget everything, authorisation back to authorised (tests).
    void reset();

private:
    void notifyObservers();
    mutable std::mutex mutex_;
    std::map<std::string, PHAssetPtr> assets_;
    std::vector<std::string> order_;
    std::vector<std::shared_ptr<PHAssetCollection>> collections_;
    std::vector<std::weak_ptr<PHPhotoLibraryChangeObserver>> observers_;
    std::filesystem::path folder_;
    int created_ = 0;
};

}  // namespace pf
