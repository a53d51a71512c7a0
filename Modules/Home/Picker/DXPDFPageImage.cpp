/*
 * Draws PDF pages as images and keeps the recent ones. loadImage looks in the cache, falls back to
 * renderImage on the calling thread, stores the result and delivers it on the main queue. In the
 * cache, `order_` and `images_` hold the same keys and change together under one mutex.
 */
#include "Modules/Home/Picker/DXPDFPageImage.h"

#include "Cellarbase/Sources/DevKit/Log/Log.h"
#include "Modules/Scan/Import/DXImportFileManager.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/ExitDrain.h"

#include <exception>

pf::ImagePtr DXPDFPageImageCache::objectForKey(long key) {
    std::lock_guard lock(mutex_);
    auto it = images_.find(key);
    if (it == images_.end()) return nullptr;
    // A hit counts as use: the key moves to the front, away from the end where eviction happens.
    order_.remove(key);
    order_.push_front(key);
    return it->second;
}

void DXPDFPageImageCache::setObject(pf::ImagePtr image, long key) {
    std::lock_guard lock(mutex_);
    order_.remove(key);
    // A null image removes the entry; its key has already left `order_`.
    if (!image) {
        images_.erase(key);
        return;
    }
    images_[key] = std::move(image);
    order_.push_front(key);
    // With a limit of 10, storing an eleventh page drops the one at the back. A limit of 0 means
    // no limit.
    while (countLimit_ > 0 && images_.size() > countLimit_) {
        images_.erase(order_.back());
        order_.pop_back();
    }
}

std::size_t DXPDFPageImageCache::count() const {
    std::lock_guard lock(mutex_);
    return images_.size();
}

DXPDFPageImage::DXPDFPageImage(std::shared_ptr<DXPDFDocument> document, std::string name, DXPDFPageImageCachePtr pageCache,
                               long pageIndex)
    : pdfDocument(std::move(document)), filename(std::move(name)), cache(std::move(pageCache)), index(pageIndex) {}

void DXPDFPageImage::loadImage(bool reload, std::function<void(pf::ImagePtr)> completion) {
    // With `reload` the lookup is skipped, but a new image still replaces the cached one; if
    // drawing fails, the completion gets null and the cached image stays.
    pf::ImagePtr image = !reload && cache ? cache->objectForKey(index) : nullptr;
    if (!image && pdfDocument) {
        try {
            image = renderImage(*pdfDocument, index);
        } catch (const std::exception& e) {
            Log::error("PDF page %@ not drawn: %@", index, std::string(e.what()));
        }
        if (image && cache) cache->setObject(image, index);
    }
    if (completion) pf::DispatchQueue::main()->async([completion, image] { completion(image); });
}

pf::ImagePtr DXPDFPageImage::renderImage(const DXPDFDocument& document, long index) {
    if (index < 1 || index > document.pageCount()) return nullptr;
    auto size = document.pageSize(int(index));
    // Written as !(width > 0) to turn away NaN as well as zero before the division below. A page
    // 480 points wide gets scale 2.
    if (!size || !(size->first > 0)) return nullptr;
    // The page is scaled to the fixed width; the image type's pixel limit
    // bounds a very tall page before anything is drawn.
    return DXImportFileManager::pageImage(document, int(index), kRenderWidth / size->first);
}

pf::OperationQueue& DXPDFPageImage::renderQueue() {
    static auto queue = [] {
        auto q = std::make_shared<pf::OperationQueue>(2, "pdf.page.render");
        pf::addExitDrain([q] { q->waitUntilAllOperationsAreFinished(); });
        return q;
    }();
    return *queue;
}
