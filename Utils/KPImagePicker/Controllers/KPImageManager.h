#pragma once
// The photo picker's gateway to the photo library: lists an album's assets,
// fetches thumbnails and full images, fetches and exports videos, saves
// images and videos into the library, tells whether an asset is only in the
// cloud, and shrinks images. No state: every call builds its own options.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Photos/PHAssetCollection.h"
#include "Platform/Photos/PHImageManager.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class KPImageManager {
public:
    KPImageManager() = delete;

    // Error domain of the saves.
    static constexpr const char* kErrorDomain = "KPImageManager";
    static constexpr int kErrorAccessDenied = 1;
    static constexpr int kErrorSaveFailed = 2;
    static constexpr const char* kImageErrorKey = "PHImageErrorKey";
    static constexpr const char* kImageResultIsInCloudKey = "PHImageResultIsInCloudKey";

    using AssetsHandler = std::function<void(std::vector<pf::PHAssetPtr>)>;
    using ImageHandler = std::function<void(pf::ImagePtr)>;
    using FullImageHandler = std::function<void(pf::ImagePtr, std::optional<pf::Error>, const pf::Dictionary& info)>;
    // Video asset, error, audio mix (none here), info.
    using VideoHandler = std::function<void(pf::AVAssetPtr, std::optional<pf::Error>, const pf::Value& audioMix,
                                            const pf::Dictionary& info)>;
    using SaveCompletion = std::function<void(std::optional<pf::Error>)>;

    // mediaType: 0 any, 1 images, 2 videos (applied only without an album).
    // Works on a global queue and answers there, oldest first.
    static void loadAllAssetsWithAlbumCollection(const pf::PHAssetCollectionPtr& album, int mediaType, bool needICloud,
                                                 AssetsHandler finishClosure);
    // Synchronous: the handler runs before the call returns.
    static void requestSmallImageWithAsset(const pf::PHAssetPtr& asset, pf::Size targetSize, ImageHandler resultHandler);
    static pf::PHImageRequestID requestOriginalImageWithAsset(const pf::PHAssetPtr& asset, pf::Size targetSize,
                                                              FullImageHandler resultHandler);
    static pf::PHImageRequestID requestVideoAssetWithAsset(const pf::PHAssetPtr& asset,
                                                           pf::PHAssetProgressHandler progressHandler,
                                                           VideoHandler resultHandler);
    // Writes the video to `videoPath`; the handler hears whether it did.
    static void downloadCloudVideoWithAsset(const pf::PHAssetPtr& asset, const std::string& videoPath,
                                            std::function<void(bool)> resultHandler);
    static void cancelImageRequestWithId(pf::PHImageRequestID requestID);
    // The image completion runs on the main queue; denied access reports an
    // error and saves nothing.
    static void saveImageToAlbum(const pf::ImagePtr& image, SaveCompletion completion);
    static void saveVideoToAlbumWithUrl(const std::optional<pf::URL>& url, SaveCompletion completion);
    static bool isIcloudAsset(const pf::PHAssetPtr& asset);
    // In points; the same image when it already fits or a maximum is not > 0.
    static pf::ImagePtr compressSizeWithImage(const pf::ImagePtr& image, double maxWidth, double maxHeight);
    static pf::ImagePtr compressQualityWithImage(const pf::ImagePtr& image);
};
