/*
 * Each request is checked, turned into one photo library call with options built for it, and
 * answered through the caller's handler. Original images and videos share one way of reading the
 * reply: the info dictionary is searched first for an error, then for the in-cloud flag, and only
 * then is the result handed on. Saves pass through the authorisation step before any change is
 * asked of the library. The two image reducers at the end touch no library at all and fall back to
 * the image they were given.
 */
#include "Utils/KPImagePicker/Controllers/KPImageManager.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/FileUtil.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

using namespace pf;

namespace {

// Shared-album assets are left out unless the cloud is wanted.
constexpr int kLocalSourceTypes = PHAssetSourceTypeUserLibrary | PHAssetSourceTypeiTunesSynced;

// A missing key and a null value both mean that nothing failed. A value that is not a string still
// counts as an error, under a general message.
std::optional<Error> errorIn(const Dictionary& info) {
    auto it = info.find(KPImageManager::kImageErrorKey);
    if (it == info.end() || it->second.isNull()) return std::nullopt;
    return Error::make("PHPhotosErrorDomain", -1, it->second.isString() ? it->second.asString() : std::string("request failed"));
}

// Only a boolean true counts; a missing or differently typed value reads as not in the cloud.
bool inCloud(const Dictionary& info) {
    auto it = info.find(KPImageManager::kImageResultIsInCloudKey);
    return it != info.end() && it->second.isBool() && it->second.asBool();
}

Error accessDenied() {
    return Error::make(KPImageManager::kErrorDomain, KPImageManager::kErrorAccessDenied,
                       "access to the photo library is not granted");
}

// Continues with the authorisation, asking first when it is not determined.
void withAuthorization(std::function<void(bool granted)> next) {
    // Limited access counts as granted, so a user who shared only some photos can still save.
    auto granted = [](PHAuthorizationStatus s) {
        return s == PHAuthorizationStatus::Authorized || s == PHAuthorizationStatus::Limited;
    };
    auto status = PHPhotoLibrary::authorizationStatus();
    // With a known status the continuation runs before this function returns; otherwise it runs
    // later, from the library's answer. Callers must work with either order.
    if (status != PHAuthorizationStatus::NotDetermined) {
        next(granted(status));
        return;
    }
    PHPhotoLibrary::requestAuthorization([next, granted](PHAuthorizationStatus answer) { next(granted(answer)); });
}

}  // namespace

void KPImageManager::loadAllAssetsWithAlbumCollection(const PHAssetCollectionPtr& album, int mediaType, bool needICloud,
                                                      AssetsHandler finishClosure) {
    // Everything is captured by value because the block can run after the caller has returned.
    DispatchQueue::global(DispatchQueue::QoS::UserInteractive)->async([album, mediaType, needICloud, finishClosure] {
        PHFetchOptions options;
        if (!needICloud) options.includeAssetSourceTypes = kLocalSourceTypes;
        options.includeHiddenAssets = false;
        options.includeAllBurstAssets = false;
        options.sortByCreationDateAscending = true;
        std::vector<PHAssetPtr> assets;
        // An album takes precedence over the media type: asking for images (1) with an album set
        // still lists that album's videos, so such a caller has to filter the result.
        if (album) assets = PHAsset::fetchAssetsInAssetCollection(*album, options);
        else if (mediaType != 0) assets = PHAsset::fetchAssetsWithMediaType(PHAssetMediaType(mediaType), options);
        else assets = PHAsset::fetchAssetsWithOptions(options);
        if (finishClosure) finishClosure(std::move(assets));
    });
}

// The calling thread waits for the picture, including a download when the photo is not on the
// device. The info dictionary is dropped, so the handler learns of no reason when an image is
// missing.
void KPImageManager::requestSmallImageWithAsset(const PHAssetPtr& asset, Size targetSize, ImageHandler resultHandler) {
    PHImageRequestOptions options;
    options.networkAccessAllowed = true;
    options.synchronous = true;
    options.resizeMode = PHImageRequestOptionsResizeMode::None;
    options.deliveryMode = PHImageRequestOptionsDeliveryMode::HighQualityFormat;
    PHImageManager::defaultManager().requestImageForAsset(
        asset, targetSize, PHImageContentMode::AspectFill, options,
        [resultHandler](ImagePtr image, const Dictionary&) { if (resultHandler) resultHandler(image); });
}

PHImageRequestID KPImageManager::requestOriginalImageWithAsset(const PHAssetPtr& asset, Size targetSize,
                                                               FullImageHandler resultHandler) {
    // A null asset or one that is not an image is answered at once with no image, no error and
    // empty info. The invalid ID returned here is one that cancelImageRequestWithId ignores.
    if (!asset || asset->mediaType() != PHAssetMediaType::Image) {
        if (resultHandler) resultHandler(nullptr, std::nullopt, {});
        return PHInvalidImageRequestID;
    }
    PHImageRequestOptions options;
    options.networkAccessAllowed = true;
    options.synchronous = true;
    options.resizeMode = PHImageRequestOptionsResizeMode::Fast;
    options.deliveryMode = PHImageRequestOptionsDeliveryMode::HighQualityFormat;
    return PHImageManager::defaultManager().requestImageForAsset(
        asset, targetSize, PHImageContentMode::AspectFill, options, [resultHandler](ImagePtr image, const Dictionary& info) {
            if (!resultHandler) return;
            // The error comes first, so a request that failed and is also flagged as in the cloud
            // reports the failure. In-cloud alone gives no image and no error; the caller tells it
            // apart through info.
            if (auto error = errorIn(info)) resultHandler(nullptr, error, info);
            else if (inCloud(info)) resultHandler(nullptr, std::nullopt, info);
            else resultHandler(image, std::nullopt, info);
        });
}

PHImageRequestID KPImageManager::requestVideoAssetWithAsset(const PHAssetPtr& asset, PHAssetProgressHandler progressHandler,
                                                            VideoHandler resultHandler) {
    // Same contract as for images: a wrong kind of asset gets an empty answer and the invalid ID,
    // and no request is started.
    if (!asset || asset->mediaType() != PHAssetMediaType::Video) {
        if (resultHandler) resultHandler(nullptr, std::nullopt, Value(), {});
        return PHInvalidImageRequestID;
    }
    PHVideoRequestOptions options;
    options.networkAccessAllowed = true;
    options.deliveryMode = PHVideoRequestOptionsDeliveryMode::MediumQualityFormat;
    options.progressHandler = std::move(progressHandler);
    return PHImageManager::defaultManager().requestAVAssetForVideo(
        asset, options, [resultHandler](AVAssetPtr video, const Dictionary& info) {
            if (!resultHandler) return;
            // Same order as for images: error, then in-cloud, then the video. The audio mix is an
            // empty value in every branch.
            if (auto error = errorIn(info)) resultHandler(nullptr, error, Value(), info);
            else if (inCloud(info)) resultHandler(nullptr, std::nullopt, Value(), info);
            else resultHandler(video, std::nullopt, Value(), info);
        });
}

void KPImageManager::downloadCloudVideoWithAsset(const PHAssetPtr& asset, const std::string& videoPath,
                                                 std::function<void(bool)> resultHandler) {
    PHVideoRequestOptions options;
    options.networkAccessAllowed = true;
    options.deliveryMode = PHVideoRequestOptionsDeliveryMode::HighQualityFormat;
    PHImageManager::defaultManager().requestAVAssetForVideo(asset, options, [videoPath, resultHandler](AVAssetPtr video,
                                                                                                       const Dictionary&) {
        // Without a video the write is skipped and the handler hears false. Otherwise the whole
        // movie is copied into memory before it is written.
        bool ok = video && file::writeAtomically(videoPath, std::string(video->movie.begin(), video->movie.end()));
        consoleLine(std::string("log--") + (ok ? "3" : "4"));  // the export's status: completed or failed
        if (resultHandler) resultHandler(ok);
    });
}

void KPImageManager::cancelImageRequestWithId(PHImageRequestID requestID) {
    // Lets a caller pass on the ID of a rejected request without checking it first.
    if (requestID == PHInvalidImageRequestID) return;
    PHImageManager::defaultManager().cancelImageRequest(requestID);
}

void KPImageManager::saveImageToAlbum(const ImagePtr& image, SaveCompletion completion) {
    // Carries the outcome of the authorisation and of the change to the main queue. The dispatch
    // is asynchronous, so even on the main thread the completion runs after the current work.
    auto onMain = [completion](std::optional<Error> error) {
        if (completion) DispatchQueue::main()->async([completion, error] { completion(error); });
    };
    if (!image) {
        if (completion) completion(std::nullopt);
        return;
    }
    withAuthorization([image, onMain](bool granted) {
        // Denied access is reported, so a caller never takes it for a save.
        if (!granted) return onMain(accessDenied());
        // PhotoKit accepts creation requests only inside a change block, so the request is made
        // there and not before.
        PHPhotoLibrary::shared().performChanges(
            [image] { PHPhotoLibrary::shared().creationRequestForAssetFromImage(image); },
            [onMain](bool ok, std::optional<std::string> why) {
                onMain(ok ? std::nullopt : std::optional<Error>(Error::make(kErrorDomain, kErrorSaveFailed, why.value_or(""))));
            });
    });
}

void KPImageManager::saveVideoToAlbumWithUrl(const std::optional<URL>& url, SaveCompletion completion) {
    if (!url) {
        if (completion) completion(std::nullopt);
        return;
    }
    // Unlike the image save, nothing here moves to the main queue: the completion runs on
    // whichever thread brings the outcome, so a caller that touches the UI must switch itself.
    withAuthorization([url, completion](bool granted) {
        if (!granted) {
            if (completion) completion(accessDenied());
            return;
        }
        const auto path = url->filePath();
        std::error_code ec;
        // The error_code overload does not throw; a path that cannot be examined simply counts as
        // no regular file. Denied access has already been reported by now, so it wins over a
        // missing file.
        if (!std::filesystem::is_regular_file(path, ec)) {
            if (completion) completion(Error::make(kErrorDomain, kErrorSaveFailed, "the video is not a readable file"));
            return;
        }
        PHPhotoLibrary::shared().performChanges(
            [path] { PHPhotoLibrary::shared().creationRequestForAssetFromVideo(path); },
            [completion](bool ok, std::optional<std::string> why) {
                if (completion)
                    completion(ok ? std::nullopt : std::optional<Error>(Error::make(kErrorDomain, kErrorSaveFailed, why.value_or(""))));
            });
    });
}

// Looks at the first resource only. True needs an explicit "not locally available"; no resources,
// or a value that is not boolean, counts as local.
bool KPImageManager::isIcloudAsset(const PHAssetPtr& asset) {
    if (!asset) return false;
    auto resources = PHAssetResource::assetResources(*asset);
    if (resources.empty()) return false;
    auto local = resources.front().valueForKey(kPHAssetResourceLocallyAvailableKey);
    return local.isBool() ? !local.asBool() : false;
}

ImagePtr KPImageManager::compressSizeWithImage(const ImagePtr& image, double maxWidth, double maxHeight) {
    // Written as !(x > 0) so that a NaN maximum is turned away as well.
    if (!image || !(maxWidth > 0) || !(maxHeight > 0)) return image;
    const Size size = image->size();
    if (size.width <= maxWidth && size.height <= maxHeight) return image;
    if (!(size.width > 0) || !(size.height > 0)) return image;
    const double aspect = size.width / size.height;
    double w, h;
    // The tighter side decides and the other follows from the aspect. For 4000x3000 into 1000x1000
    // the box ratio 1 is below 1.33, so the width becomes 1000 and the height 750; for 3000x4000
    // the height becomes 1000 and the width 750.
    if (maxWidth / maxHeight >= aspect) {
        h = std::min(size.height, maxHeight);
        w = aspect * h;
    } else {
        w = std::min(size.width, maxWidth);
        h = w / aspect;
    }
    cv::Mat src = image->uprightBGRA();
    // A very thin image could round to zero pixels, which cv::resize rejects: 5000x2 into 100x100
    // gives a height of 0.04, raised here to 1.
    const int pw = std::max(1, int(std::lround(w))), ph = std::max(1, int(std::lround(h)));
    if (src.empty()) return image;
    cv::Mat out;
    // Area interpolation averages the source pixels, which avoids moire when shrinking.
    cv::resize(src, out, cv::Size(pw, ph), 0, 0, cv::INTER_AREA);
    auto result = Image::fromMat(out, 1.0);
    return result ? result : image;
}

ImagePtr KPImageManager::compressQualityWithImage(const ImagePtr& image) {
    if (!image) return image;
    auto png = image->pngData();
    if (png.empty()) return image;
    // The old scale is passed on so that the size in points stays the same. If encoding or
    // decoding fails the original comes back, so only a null input gives null.
    auto decoded = Image::decode(png, image->scale());
    return decoded ? decoded : image;
}
