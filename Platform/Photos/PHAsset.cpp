/*
 * Keeps photo and video assets in memory, indexes them by identifier in one shared library and
 * answers fetches over them. Assets enter through addAsset, called by loadFolder and by the
 * creation requests, and leave as lists of shared pointers that filtered narrows and sorts. The
 * library and the individual assets have their own non-recursive mutexes, so a method that holds
 * the library's lock must not call another that takes it. Authorisation sits apart in process-wide
 * atomics. Change blocks run on a global queue, and observers are told afterwards through the main
 * run loop.
 */
#include "Platform/Photos/PHAsset.h"

#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Sandbox.h"
#include "Platform/Photos/PHAssetCollection.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>

namespace pf {

// An absent key gives a default Value instead of an error, so a caller tests the type before
// reading it, as the image manager does with isBool.
Value PHAssetResource::valueForKey(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? Value() : it->second;
}

std::vector<PHAssetResource> PHAssetResource::assetResources(const PHAsset& asset) { return asset.resources(); }

PHAsset::PHAsset(std::string localIdentifier, PHAssetMediaType mediaType)
    : localIdentifier_(std::move(localIdentifier)), mediaType_(mediaType) {}

// The one resource made here carries just the availability flag. With local false the image
// manager treats the photo as cloud-only until a download marks it, although image_ already holds
// the pixels. No lock is needed, as nothing else can see the new asset yet.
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

// Returns a copy, so the caller can walk it after the lock is released; changing the copy does not
// change the asset.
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

// Stores just the path, and image() reads the pixels later. The flag is true because the file is
// on disk, so the image manager skips its download steps.
PHAssetPtr PHAsset::makeImageFile(const std::string& localIdentifier, const std::filesystem::path& file,
                                   double creationDate) {
    auto asset = std::make_shared<PHAsset>(localIdentifier, PHAssetMediaType::Image);
    asset->file_ = file;
    asset->creationDate_ = creationDate;
    asset->resources_ = {PHAssetResource({{kPHAssetResourceLocallyAvailableKey, Value(true)}})};
    return asset;
}

ImagePtr PHAsset::image() const {
    // Held through the file read, so when two threads ask first at the same moment, one reads the
    // file and the other waits for the stored result.
    std::lock_guard lock(mutex_);
    // A file-backed photo is read once, through the image type's checks.
    if (!image_ && !file_.empty()) image_ = Image::fromFile(file_);
    return image_;
}

namespace {

// Common end of the three fetches. It works on its own list of pointers, so moving them out leaves
// the library's containers untouched, while the assets themselves stay shared. An empty `keep`
// means no further test.
std::vector<PHAssetPtr> filtered(std::vector<PHAssetPtr> assets, const PHFetchOptions& options,
                                 const std::function<bool(const PHAsset&)>& keep) {
    std::vector<PHAssetPtr> out;
    for (auto& a : assets) {
        // The null test comes first because the others dereference the asset.
        if (!a || (a->isHidden() && !options.includeHiddenAssets) || (a->isBurstExtra() && !options.includeAllBurstAssets))
            continue;
        // The source types are single bits: a mask of 5 (1 + 4) keeps user library and synced
        // assets, while a cloud shared one gives 5 & 2 = 0 and is dropped.
        if (options.includeAssetSourceTypes != 0 && (options.includeAssetSourceTypes & a->sourceType()) == 0) continue;
        if (keep && !keep(*a)) continue;
        out.push_back(std::move(a));
    }
    // Tests whether a choice was made, not its value: false still sorts, newest first.
    if (options.sortByCreationDateAscending) {
        bool ascending = *options.sortByCreationDateAscending;
        // A stable sort leaves assets with equal dates in their incoming order, for example
        // several that all have date 0.
        std::stable_sort(out.begin(), out.end(), [ascending](const PHAssetPtr& x, const PHAssetPtr& y) {
            return ascending ? x->creationDate() < y->creationDate() : x->creationDate() > y->creationDate();
        });
    }
    return out;
}

}  // namespace

std::vector<PHAssetPtr> PHAsset::fetchAssetsWithOptions(const PHFetchOptions& options) {
    return filtered(PHPhotoLibrary::shared().allAssets(), options, nullptr);
}

std::vector<PHAssetPtr> PHAsset::fetchAssetsWithMediaType(PHAssetMediaType type, const PHFetchOptions& options) {
    return filtered(PHPhotoLibrary::shared().allAssets(), options,
                    [type](const PHAsset& a) { return a.mediaType() == type; });
}

// Starts from the collection's identifiers, so without a date sort the result follows the album's
// order, and identifiers the library no longer holds drop out before filtering.
std::vector<PHAssetPtr> PHAsset::fetchAssetsInAssetCollection(const PHAssetCollection& collection,
                                                              const PHFetchOptions& options) {
    return filtered(PHPhotoLibrary::shared().fetchAssetsWithLocalIdentifiers(collection.assetIdentifiers()), options,
                    nullptr);
}

std::vector<std::uint8_t> PHAsset::contentData() const {
    std::lock_guard lock(mutex_);
    if (mediaType_ == PHAssetMediaType::Image) return image_ ? image_->pngData() : std::vector<std::uint8_t>{};
    // Types other than Image end here, and the bytes are empty unless makeVideo supplied them.
    return movie_;
}

bool PHAsset::canPerformEditOperation(PHAssetEditOperation op) const {
    std::lock_guard lock(mutex_);
    return editOperations_.count(op) > 0;
}

// Replaces the whole set instead of adding to it, so an empty set forbids every operation.
void PHAsset::setEditOperations(std::set<PHAssetEditOperation> ops) {
    std::lock_guard lock(mutex_);
    editOperations_ = std::move(ops);
}

namespace {

// Atomics, because the static authorisation methods use them without the library's mutex.
// requestAnswer is the value a NotDetermined status turns into when a request is made.
std::atomic<PHAuthorizationStatus> authorization{PHAuthorizationStatus::Authorized};
std::atomic<PHAuthorizationStatus> requestAnswer{PHAuthorizationStatus::Authorized};

// Judges by extension alone, without opening the file. Lower-casing makes "A.JPG" match ".jpg";
// the unsigned char parameter matters because tolower is undefined for negative values.
bool isImageFile(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".webp" || ext == ".tif" || ext == ".tiff" ||
           ext == ".bmp";
}

// Seconds since 1970 of the last write. A file written 60 seconds ago is 60 behind the file
// clock's now, so the result is the system clock's now minus 60. The two clocks are read one after
// the other, so repeated calls can differ slightly. An unreadable time gives 0, which sorts as
// 1970.
double modificationSeconds(const std::filesystem::path& p) {
    std::error_code ec;
    auto t = std::filesystem::last_write_time(p, ec);
    if (ec) return 0;
    // The file clock's epoch differs from 1970; move by the two clocks' now.
    auto sys = std::chrono::system_clock::now() +
               std::chrono::duration_cast<std::chrono::system_clock::duration>(t - std::filesystem::file_time_type::clock::now());
    return std::chrono::duration<double>(sys.time_since_epoch()).count();
}

// Directory iteration has no defined order, so sorting is what makes the order of assets and
// albums repeatable between loads.
std::vector<std::filesystem::path> sortedEntries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    // The error_code forms keep this from throwing on file system errors: a missing folder gives
    // an empty list, and a failure midway ends the loop with the entries found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

PHPhotoLibrary& PHPhotoLibrary::shared() {
    static PHPhotoLibrary library;
    return library;
}

void PHPhotoLibrary::addAsset(const PHAssetPtr& asset) {
    if (!asset) return;
    std::lock_guard lock(mutex_);
    // This check must precede the assignment below, which creates the key. It keeps each
    // identifier once in order_: adding a, b and then a again replaces the first object but leaves
    // the order a, b.
    if (!assets_.count(asset->localIdentifier())) order_.push_back(asset->localIdentifier());
    assets_[asset->localIdentifier()] = asset;
}

// Both containers must lose the identifier together, since allAssets looks up each entry of order_
// with at(), which throws on a missing key. An unknown identifier changes nothing.
void PHPhotoLibrary::removeAsset(const std::string& localIdentifier) {
    std::lock_guard lock(mutex_);
    assets_.erase(localIdentifier);
    order_.erase(std::remove(order_.begin(), order_.end(), localIdentifier), order_.end());
}

// Clears the content only: the observers, the backing folder and the creation counter stay, and no
// observer is told.
void PHPhotoLibrary::removeAll() {
    std::lock_guard lock(mutex_);
    assets_.clear();
    order_.clear();
    collections_.clear();
}

// An identifier asked for twice yields the same asset twice.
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

std::vector<PHAssetPtr> PHPhotoLibrary::allAssets() const {
    std::lock_guard lock(mutex_);
    std::vector<PHAssetPtr> out;
    for (const auto& id : order_) out.push_back(assets_.at(id));
    return out;
}

void PHPhotoLibrary::addCollection(const std::shared_ptr<PHAssetCollection>& collection) {
    if (!collection) return;
    std::lock_guard lock(mutex_);
    collections_.push_back(collection);
}

std::vector<std::shared_ptr<PHAssetCollection>> PHPhotoLibrary::collections() const {
    std::lock_guard lock(mutex_);
    return collections_;
}

std::filesystem::path PHPhotoLibrary::defaultFolder() { return Sandbox::shared().root() / "Media" / "DCIM"; }

void PHPhotoLibrary::loadFolder(const std::filesystem::path& folder) {
    removeAll();
    {
        // Locked in a short scope because removeAll before it and addAsset after it take the same
        // mutex; holding it across them would deadlock.
        std::lock_guard lock(mutex_);
        folder_ = folder;
    }
    std::vector<std::string> all, screenshots;
    // Registers one file and notes its identifier for the smart albums. It serves top-level and
    // sub-folder files alike, so Recents lists both.
    auto addFile = [&](const std::filesystem::path& file, const std::string& id) {
        addAsset(PHAsset::makeImageFile(id, file, modificationSeconds(file)));
        all.push_back(id);
        std::string name = file.filename().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // The name was lower-cased above, so "Screenshot_1.png" matches too.
        if (name.find("screenshot") != std::string::npos) screenshots.push_back(id);
    };
    // Held back until the smart albums are added, so those come first in collections().
    std::vector<std::shared_ptr<PHAssetCollection>> albums;
    for (const auto& entry : sortedEntries(folder)) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(entry, ec) && isImageFile(entry)) {
            addFile(entry, entry.filename().string());
        } else if (std::filesystem::is_directory(entry, ec)) {
            std::vector<std::string> members;
            for (const auto& file : sortedEntries(entry)) {
                // Goes one level deep: a folder inside an album folder is skipped. A folder with
                // no images still becomes an empty album.
                if (!std::filesystem::is_regular_file(file, ec) || !isImageFile(file)) continue;
                // The folder prefix keeps equal file names apart. Without it "Trip/a.png" and
                // "Home/a.png" would share one identifier, and the second would replace the first
                // in the library.
                std::string id = entry.filename().string() + "/" + file.filename().string();
                addFile(file, id);
                members.push_back(id);
            }
            albums.push_back(std::make_shared<PHAssetCollection>("album:" + entry.filename().string(),
                                                                 entry.filename().string(), PHAssetCollectionType::Album,
                                                                 PHAssetCollectionSubtype::AlbumRegular, members));
        }
    }
    using ST = PHAssetCollectionSubtype;
    auto smart = [](const char* id, const char* title, ST subtype, std::vector<std::string> members) {
        return std::make_shared<PHAssetCollection>(id, title, PHAssetCollectionType::SmartAlbum, subtype, std::move(members));
    };
    addCollection(smart("smart:recents", "Recents", ST::SmartAlbumUserLibrary, all));
    // Favorites and Videos start empty, as a folder load brings in image files only and marks no
    // favourites.
    addCollection(smart("smart:favorites", "Favorites", ST::SmartAlbumFavorites, {}));
    addCollection(smart("smart:videos", "Videos", ST::SmartAlbumVideos, {}));
    addCollection(smart("smart:screenshots", "Screenshots", ST::SmartAlbumScreenshots, screenshots));
    for (auto& album : albums) addCollection(album);
}

PHAuthorizationStatus PHPhotoLibrary::authorizationStatus() { return authorization.load(); }
void PHPhotoLibrary::setAuthorizationStatus(PHAuthorizationStatus status) { authorization = status; }
void PHPhotoLibrary::setRequestAnswer(PHAuthorizationStatus answer) { requestAnswer = answer; }

// Only an undetermined status takes the prepared answer; Denied stays Denied. With NotDetermined
// and an answer of Limited, the status becomes Limited and later requests report the same. The
// status is read before queueing, so the handler gets the value as of this call.
void PHPhotoLibrary::requestAuthorization(std::function<void(PHAuthorizationStatus)> handler) {
    if (authorization.load() == PHAuthorizationStatus::NotDetermined) authorization = requestAnswer.load();
    auto status = authorization.load();
    DispatchQueue::global()->async([handler, status] {
        if (handler) handler(status);
    });
}

// Keeps a weak reference, so the caller must keep the observer alive. Registering it twice means
// two calls for each change.
void PHPhotoLibrary::registerChangeObserver(const std::shared_ptr<PHPhotoLibraryChangeObserver>& observer) {
    std::lock_guard lock(mutex_);
    observers_.push_back(observer);
}

// Removes every registration of this observer and, in the same pass, entries whose observer is
// gone. A null pointer therefore removes just the dead entries.
void PHPhotoLibrary::unregisterChangeObserver(const PHPhotoLibraryChangeObserver* observer) {
    std::lock_guard lock(mutex_);
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [observer](const std::weak_ptr<PHPhotoLibraryChangeObserver>& w) {
                                        auto o = w.lock();
                                        return !o || o.get() == observer;
                                    }),
                     observers_.end());
}

// Copies the list under the lock and calls out later without it, so an observer may fetch from the
// library or unregister itself. Each weak pointer is locked at call time, so one destroyed in
// between is skipped.
void PHPhotoLibrary::notifyObservers() {
    std::vector<std::weak_ptr<PHPhotoLibraryChangeObserver>> observers;
    {
        std::lock_guard lock(mutex_);
        observers = observers_;
    }
    RunLoop::main().async([observers] {
        for (const auto& w : observers)
            if (auto o = w.lock()) o->photoLibraryDidChange();
    });
}

void PHPhotoLibrary::performChanges(std::function<void()> changes, ChangeCompletion completion) {
    DispatchQueue::global()->async([this, changes, completion] {
        // Read when the job runs, not when performChanges was called, so a status changed in
        // between counts.
        auto status = authorization.load();
        if (status != PHAuthorizationStatus::Authorized && status != PHAuthorizationStatus::Limited) {
            if (completion) completion(false, std::string("access to the photo library is not granted"));
            return;
        }
        // Runs without the library's mutex, which the creation requests inside take themselves.
        if (changes) changes();
        // This only queues the calls on the main run loop, so the completion may run before or
        // after the observers hear of the change.
        notifyObservers();
        if (completion) completion(true, std::nullopt);
    });
}

void PHPhotoLibrary::creationRequestForAssetFromImage(const ImagePtr& image) {
    if (!image) return;
    std::filesystem::path folder;
    std::string id;
    {
        // Takes the folder and a fresh number in one step, then releases the lock before the PNG
        // encoding and addAsset, which locks again. The first identifier after a reset is
        // "created-1".
        std::lock_guard lock(mutex_);
        folder = folder_;
        id = "created-" + std::to_string(++created_);
    }
    auto asset = PHAsset::makeImage(id, image);
    asset->setCreationDate(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    // Without a backing folder the photo lives in memory only.
    if (!folder.empty()) {
        auto png = image->pngData();
        file::writeAtomically(folder / (id + ".png"), std::string(png.begin(), png.end()));
    }
    addAsset(asset);
}

// A file that cannot be read returns before a number is used up and adds nothing. The bytes are
// kept in memory and not copied into the library folder.
void PHPhotoLibrary::creationRequestForAssetFromVideo(const std::filesystem::path& path) {
    auto bytes = file::readBytes(path);
    if (!bytes) return;
    std::string id;
    {
        std::lock_guard lock(mutex_);
        id = "created-" + std::to_string(++created_);
    }
    addAsset(PHAsset::makeVideo(id, *bytes));
}

void PHPhotoLibrary::reset() {
    // Must come before the lock below, as removeAll takes the same mutex.
    removeAll();
    std::lock_guard lock(mutex_);
    observers_.clear();
    folder_.clear();
    created_ = 0;
    authorization = PHAuthorizationStatus::Authorized;
    requestAnswer = PHAuthorizationStatus::Authorized;
}

}  // namespace pf
