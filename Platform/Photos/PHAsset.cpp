#include "Platform/Photos/PHAsset.h"

namespace pf {

Value PHAssetResource::valueForKey(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? Value() : it->second;
}

std::vector<PHAssetResource> PHAssetResource::assetResources(const PHAsset& asset) { return asset.resources(); }

PHAsset::PHAsset(std::string localIdentifier, PHAssetMediaType mediaType)
    : localIdentifier_(std::move(localIdentifier)), mediaType_(mediaType) {}

PHAssetPtr PHAsset::makeImage(const std::string& localIdentifier, ImagePtr image, bool local) {
    auto asset = std::make_shared<PHAsset>(localIdentifier, PHAssetMediaType::Image);
    asset->image_ = std::move(image);
    asset->resources_ = {PHAssetResource({{kPHAssetResourceLocallyAvailableKey, Value(local)}})};
    return asset;
}

PHAssetPtr PHAsset::makeVideo(const std::string& localIdentifier, std::vector<std::uint8_t> movie, bool local) {
    auto asset = std::make_shared<PHAsset>(localIdentifier, PHAssetMediaType::Video);
    asset->movie_ = std::move(movie);
    asset->resources_ = {PHAssetResource({{kPHAssetResourceLocallyAvailableKey, Value(local)}})};
    return asset;
}

int PHAsset::pixelWidth() const {
    std::lock_guard lock(mutex_);
    return image_ ? image_->pixelWidth() : 0;
}

int PHAsset::pixelHeight() const {
    std::lock_guard lock(mutex_);
    return image_ ? image_->pixelHeight() : 0;
}

std::vector<PHAssetResource> PHAsset::resources() const {
    std::lock_guard lock(mutex_);
    return resources_;
}

void PHAsset::setResources(std::vector<PHAssetResource> resources) {
    std::lock_guard lock(mutex_);
    resources_ = std::move(resources);
}

void PHAsset::setLocallyAvailable(bool local) {
    std::lock_guard lock(mutex_);
    for (auto& r : resources_) r.setValue(kPHAssetResourceLocallyAvailableKey, Value(local));
}

ImagePtr PHAsset::image() const {
    std::lock_guard lock(mutex_);
    return image_;
}

std::vector<std::uint8_t> PHAsset::contentData() const {
    std::lock_guard lock(mutex_);
    if (mediaType_ == PHAssetMediaType::Image) return image_ ? image_->pngData() : std::vector<std::uint8_t>{};
    return movie_;
}

bool PHAsset::canPerformEditOperation(PHAssetEditOperation op) const {
    std::lock_guard lock(mutex_);
    return editOperations_.count(op) > 0;
}

void PHAsset::setEditOperations(std::set<PHAssetEditOperation> ops) {
    std::lock_guard lock(mutex_);
    editOperations_ = std::move(ops);
}

PHPhotoLibrary& PHPhotoLibrary::shared() {
    static PHPhotoLibrary library;
    return library;
}

void PHPhotoLibrary::addAsset(const PHAssetPtr& asset) {
    if (!asset) return;
    std::lock_guard lock(mutex_);
    assets_[asset->localIdentifier()] = asset;
}

void PHPhotoLibrary::removeAsset(const std::string& localIdentifier) {
    std::lock_guard lock(mutex_);
    assets_.erase(localIdentifier);
}

void PHPhotoLibrary::removeAll() {
    std::lock_guard lock(mutex_);
    assets_.clear();
}

std::vector<PHAssetPtr> PHPhotoLibrary::fetchAssetsWithLocalIdentifiers(
    const std::vector<std::string>& identifiers) const {
    std::lock_guard lock(mutex_);
    std::vector<PHAssetPtr> found;
    for (const auto& id : identifiers) {
        auto it = assets_.find(id);
        if (it != assets_.end()) found.push_back(it->second);
    }
    return found;
}

}  // namespace pf
