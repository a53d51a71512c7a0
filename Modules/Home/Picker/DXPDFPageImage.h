#pragma once
// One page of a PDF opened for page picking: the shared document, the file's
// name, the page number (from 1), whether the picker has it selected, and the
// rendered images of one import, kept in a small cache shared by its pages.
// Pages are drawn 960 pixels wide, one pixel per point.

#include "Modules/Scan/Import/DXPDFDocument.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Graphics/Image.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// Rendered page images by page number, the least recently used going once
// more than `countLimit` are held. Safe to use from any thread.
class DXPDFPageImageCache {
public:
    explicit DXPDFPageImageCache(std::size_t countLimit) : countLimit_(countLimit) {}
    pf::ImagePtr objectForKey(long key);
    void setObject(pf::ImagePtr image, long key);
    std::size_t count() const;

private:
    std::size_t countLimit_;
    mutable std::mutex mutex_;
    std::list<long> order_;  // most recent first
    std::map<long, pf::ImagePtr> images_;
};
using DXPDFPageImageCachePtr = std::shared_ptr<DXPDFPageImageCache>;

class DXPDFPageImage;
using DXPDFPageImagePtr = std::shared_ptr<DXPDFPageImage>;

class DXPDFPageImage : public std::enable_shared_from_this<DXPDFPageImage> {
public:
    static constexpr double kRenderWidth = 960;
    static constexpr std::size_t kCacheCountLimit = 10;

    DXPDFPageImage(std::shared_ptr<DXPDFDocument> pdfDocument, std::string filename, DXPDFPageImageCachePtr cache,
                   long index);

    const std::shared_ptr<DXPDFDocument> pdfDocument;
    const std::string filename;
    const DXPDFPageImageCachePtr cache;
    const long index;
    // Follows the picker's selection; written on the main thread.
    std::atomic<bool> isSelected{false};

    // The page's image: from the cache unless `reload`, else drawn on the
    // calling thread and cached. The completion always runs on the main queue.
    void loadImage(bool reload, std::function<void(pf::ImagePtr)> completion);
    // Page `index` (from 1) 960 pixels wide, keeping its proportions; none for
    // a missing page or one above the image type's pixel limit.
    static pf::ImagePtr renderImage(const DXPDFDocument& document, long index);
    // Where the picker's rows draw their pages: a queue of its own, two pages
    // at a time, that the program waits for before it exits (poppler's
    // globals go at exit).
    static pf::OperationQueue& renderQueue();
};
