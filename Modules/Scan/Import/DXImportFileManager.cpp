#include "Modules/Scan/Import/DXImportFileManager.h"

#include "Cellarbase/Sources/DevKit/Log/Log.h"
#include "Modules/Scan/Import/DXShareExtensionDataCenter.h"
#include "Platform/Graphics/ImageHeader.h"
#include "Platform/UI/Application.h"
#include "Platform/UniformTypeIdentifiers/UTType.h"

#include <opencv2/core.hpp>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <cmath>
#include <cstring>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kImageTypes[] = {"public.png", "public.jpeg", "public.image",
                                       // WebP pictures are decoded like the other images.
                                       "org.webmproject.webp"};
constexpr const char* kPDFType = "com.adobe.pdf";

}  // namespace

std::optional<DXImportFileManager::FileKind> DXImportFileManager::acceptedKind(const std::string& pathExtension) {
    // Equality, not conformance: HEIC and GIF are images too but are refused.
    const std::string type = pf::UTType::preferredIdentifierForFilenameExtension(pathExtension).value_or("");
    for (const char* image : kImageTypes)
        if (type == image) return FileKind::image;
    if (type == kPDFType) return FileKind::pdf;
    return std::nullopt;
}

bool DXImportFileManager::copyOpenedFile(const pf::URL& fileURL) {
    if (!fileURL.isFileURL()) return false;
    auto kind = acceptedKind(fileURL.pathExtension());
    if (!kind) {
        Log::warning("opened file %@ refused: its type is not imported", fileURL.lastPathComponent());
        return false;
    }
    auto folder = DXShareExtensionDataCenter::imagesFolderURL();
    if (!folder) return false;
    DXShareExtensionDataCenter::createImagesFolder();
    // The file goes after those still waiting, never over one of them, and
    // appears under its name only once it is whole.
    const fs::path target = *folder / (std::to_string(DXShareExtensionDataCenter::nextFreeIndex()) +
                                       (*kind == FileKind::pdf ? ".pdf" : ".jpg"));
    const fs::path partial = *folder / (".incoming-" + std::to_string(::getpid()) + "-" + target.filename().string());
    std::error_code ec;
    if (!fs::copy_file(fileURL.filePath(), partial, fs::copy_options::overwrite_existing, ec)) {
        Log::error("opened file %@ not copied into the inbox: %@", fileURL.lastPathComponent(), ec.message());
        fs::remove(partial, ec);
        return false;
    }
    fs::rename(partial, target, ec);
    if (ec) {
        Log::error("opened file %@ not placed in the inbox: %@", fileURL.lastPathComponent(), ec.message());
        fs::remove(partial, ec);
        return false;
    }
    return true;
}

double DXImportFileManager::renderScale() {
    double scale = pf::Screen::main().scale();
    return scale > 0 ? scale : 2.0;
}

pf::ImagePtr DXImportFileManager::pageImage(const DXPDFDocument& document, int pageNumber, double scale) {
    auto drawing = document.drawingLock();
    auto page = document.page(pageNumber);
    if (!page) return nullptr;
    if (!(scale > 0)) scale = 2.0;
    const poppler::rectf box = page->page_rect(poppler::crop_box);
    const double width = std::ceil(box.width() * scale), height = std::ceil(box.height() * scale);
    if (!(width >= 1 && height >= 1)) {
        Log::warning("PDF page %@ skipped: it has no size", pageNumber);
        return nullptr;
    }
    // The bitmap is refused before it is drawn, at the image type's limit.
    if (width * height > double(pf::ImageHeader::maxDecodePixels())) {
        Log::warning("PDF page %@ skipped: %@ x %@ pixels is above the image limit", pageNumber, long(width), long(height));
        return nullptr;
    }
    poppler::page_renderer renderer;
    renderer.set_paper_color(0xFFFFFFFF);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    // The page's own rotation and the crop box's origin are applied by the
    // renderer.
    poppler::image rendered = renderer.render_page(page.get(), 72.0 * scale, 72.0 * scale);
    if (!rendered.is_valid() || rendered.width() <= 0 || rendered.height() <= 0) return nullptr;
    // ARGB32 is B, G, R, A in memory on this byte order: the image type's BGRA.
    cv::Mat view(rendered.height(), rendered.width(), CV_8UC4, const_cast<char*>(rendered.const_data()),
                 std::size_t(rendered.bytes_per_row()));
    return pf::Image::fromMat(view.clone(), 1.0);
}
