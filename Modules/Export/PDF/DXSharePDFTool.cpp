/*
 * Pulls pages from a source one by one, adds each to an in-memory libharu document, and saves that
 * document once the source signals its end. A page that fails still takes up a blank page, so page
 * numbers in the file match the source's indexes. JPEG bytes are embedded untouched where
 * possible; other pictures are turned upright, flattened and stored as raw RGB. The finished file
 * is first saved under a partial name, then renamed into place or passed through qpdf for
 * encryption. The mutex guards only the two stored sizes, not a whole export.
 */
#include "Modules/Export/PDF/DXSharePDFTool.h"

#include "Modules/Export/PDF/DXQPDFFile.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/Sandbox.h"
#include "Platform/Graphics/ImageHeader.h"

#include <hpdf.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr double kMinDimension = 0.001;
constexpr double kWatermarkInset = 10;
constexpr double kMinPageSide = 3;
constexpr double kMaxPageSide = 14400;
constexpr const char* kPDFFolderName = "iPDF";

// libharu reports errors through a callback; the document keeps the first
// one so the writer can say why it failed.
struct HaruDocument {
    // Null when libharu could not create the document, so callers test it before use. The document
    // owns the pages and images made from it, and their handles die with it.
    HPDF_Doc doc = nullptr;
    HPDF_STATUS firstError = HPDF_OK;
    HaruDocument() {
        doc = HPDF_New(&HaruDocument::onError, this);
        if (doc) HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
    }
    ~HaruDocument() {
        if (doc) HPDF_Free(doc);
    }
    HaruDocument(const HaruDocument&) = delete;
    HaruDocument& operator=(const HaruDocument&) = delete;
    // Called by libharu from inside its own functions, with the pointer given to HPDF_New as data.
    // createPDF checks firstError after the last page and gives up the file if it is set.
    static void onError(HPDF_STATUS error, HPDF_STATUS detail, void* data) {
        auto* self = static_cast<HaruDocument*>(data);
        if (self->firstError == HPDF_OK) self->firstError = error;
        (void)detail;
    }
};

// The EXIF orientation of a JPEG (1 = upright); 1 when there is none.
int jpegOrientation(const std::vector<std::uint8_t>& d) {
    // Starts behind the two-byte start marker and hops from segment to segment. A segment's length
    // counts its own two length bytes but not the marker, hence the step of 2 + len at the end of
    // the loop.
    std::size_t i = 2;
    while (i + 4 <= d.size() && d[i] == 0xFF) {
        const std::uint8_t marker = d[i + 1];
        const std::size_t len = (std::size_t(d[i + 2]) << 8) | d[i + 3];
        // A length below 2 cannot be valid, as the length bytes count themselves.
        if (marker == 0xDA || len < 2) break;  // image data begins
        if (marker == 0xE1 && i + 2 + len <= d.size() && len >= 16 &&
            std::equal(d.begin() + i + 4, d.begin() + i + 10, "Exif\0\0")) {
            // t is the start of the TIFF header, from which the offsets inside the EXIF block are
            // measured. Both readers below answer 0 past the end of the segment, so a damaged
            // offset cannot lead to a read outside it.
            const std::size_t t = i + 10, end = i + 2 + len;
            const bool le = d[t] == 'I';
            auto u16 = [&](std::size_t p) -> unsigned {
                if (p + 2 > end) return 0;
                return le ? d[p] | (d[p + 1] << 8) : (d[p] << 8) | d[p + 1];
            };
            auto u32 = [&](std::size_t p) -> std::size_t {
                if (p + 4 > end) return 0;
                return le ? std::size_t(u16(p)) | (std::size_t(u16(p + 2)) << 16)
                          : (std::size_t(u16(p)) << 16) | u16(p + 2);
            };
            const std::size_t ifd = t + u32(t + 4);
            const unsigned count = u16(ifd);
            for (unsigned k = 0; k < count; ++k) {
                // Directory entries are 12 bytes each and follow a two-byte count. 0x0112 is the
                // orientation tag, and its short value sits 8 bytes into the entry.
                const std::size_t entry = ifd + 2 + 12 * k;
                if (entry + 12 > end) break;
                if (u16(entry) == 0x0112) return int(u16(entry + 8));
            }
            return 1;
        }
        i += 2 + len;
    }
    return 1;
}

// Loads the page's picture into the document: the JPEG bytes as they are
// when they match the image, else the upright pixels flattened on white
// (transparent parts show the white page either way).
HPDF_Image loadImage(HaruDocument& pdf, const DXSharePDFTool::PageData& page, pf::Size* points) {
    // The bytes can be embedded only if they show the picture as it should appear: a PDF viewer
    // ignores EXIF orientation, so a rotated JPEG takes the pixel path below. When the page also
    // carries an image, its size and orientation must agree with the JPEG header.
    if (!page.jpegData.empty() && jpegOrientation(page.jpegData) == 1) {
        auto header = pf::ImageHeader::probe(page.jpegData);
        const bool matches = header && header->format == "jpeg" &&
                             (!page.image || (page.image->orientation() == pf::ImageOrientation::Up &&
                                              page.image->pixelWidth() == int(header->width) &&
                                              page.image->pixelHeight() == int(header->height)));
        if (matches && !pf::ImageHeader::refusal(header)) {
            HPDF_Image img = HPDF_LoadJpegImageFromMem(pdf.doc, page.jpegData.data(),
                                                       HPDF_UINT(page.jpegData.size()));
            if (img) {
                // Points are pixels divided by the image's scale: 640 pixels at scale 2 take up
                // 320 points.
                const double scale = page.image ? page.image->scale() : 1.0;
                *points = {header->width / scale, header->height / scale};
                return img;
            }
        }
    }
    pf::ImagePtr image = page.image;
    if (!image && !page.jpegData.empty()) image = pf::Image::decode(page.jpegData);
    if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return nullptr;
    const cv::Mat bgra = image->uprightBGRA();
    // libharu expects the rows packed without padding, which a freshly allocated Mat guarantees.
    cv::Mat rgb(bgra.rows, bgra.cols, CV_8UC3);
    for (int y = 0; y < bgra.rows; ++y) {
        const auto* s = bgra.ptr<cv::Vec4b>(y);
        auto* o = rgb.ptr<cv::Vec3b>(y);
        for (int x = 0; x < bgra.cols; ++x) {
            const int a = s[x][3];
            // Blends over white and swaps BGR to RGB through the 2 - c index. With alpha 0 the
            // result is 255, and black at alpha 128 gives 255 * 127 / 255 = 127.
            for (int c = 0; c < 3; ++c) o[x][2 - c] = cv::saturate_cast<uchar>((s[x][c] * a + 255 * (255 - a)) / 255);
        }
    }
    *points = image->size();
    return HPDF_LoadRawImageFromMem(pdf.doc, rgb.data, HPDF_UINT(rgb.cols), HPDF_UINT(rgb.rows),
                                    HPDF_CS_DEVICE_RGB, 8);
}

// Draws into a rectangle given in the page's top-left coordinate space.
void drawTopLeft(HPDF_Page page, HPDF_Image image, double pageHeight, double x, double y, double w, double h) {
    // PDF coordinates start at the bottom left, so y is flipped and the height taken off: on a
    // page 842 high, a box at y = 792 with height 40 is drawn at 842 - 792 - 40 = 10. A null image
    // draws nothing, which is how a failed page stays blank.
    if (!image || w <= 0 || h <= 0) return;
    HPDF_Page_DrawImage(page, image, HPDF_REAL(x), HPDF_REAL(pageHeight - y - h), HPDF_REAL(w), HPDF_REAL(h));
}

}  // namespace

DXSharePDFTool::PageData DXSharePDFTool::PageData::withImage(pf::ImagePtr image, bool markNeeded) {
    PageData p;
    p.image = std::move(image);
    p.markNeeded = markNeeded;
    return p;
}

DXSharePDFTool::PageData DXSharePDFTool::PageData::withError(pf::Error error, bool markNeeded) {
    PageData p;
    p.error = std::move(error);
    p.markNeeded = markNeeded;
    return p;
}

DXSharePDFTool::PageData DXSharePDFTool::PageData::fromFile(const fs::path& path, bool markNeeded) {
    PageData p;
    p.markNeeded = markNeeded;
    auto header = pf::ImageHeader::probeFile(path);
    // Besides turning away unsuitable images, this has to catch a missing header, because header
    // is dereferenced right below.
    if (auto why = pf::ImageHeader::refusal(header)) {
        p.error = pf::Error::make("DXSharePDFTool", 1, path.filename().string() + ": " + *why);
        return p;
    }
    if (header->format == "jpeg") {
        std::ifstream in(path, std::ios::binary);
        p.jpegData.assign(std::istreambuf_iterator<char>(in), {});
        // If the read yields no bytes, the file goes on to the decoder, which either gives an
        // image or sets the error. Returning an empty record here would look like the end of the
        // pages.
        if (!p.jpegData.empty()) return p;
    }
    p.image = pf::Image::fromFile(path);
    if (!p.image) p.error = pf::Error::make("DXSharePDFTool", 1, "cannot read " + path.filename().string());
    return p;
}

DXSharePDFTool& DXSharePDFTool::shared() {
    static DXSharePDFTool tool;
    return tool;
}

pf::Size DXSharePDFTool::fixSize() const {
    std::lock_guard lock(mutex_);
    return fixSize_;
}
void DXSharePDFTool::setFixSize(pf::Size size) {
    std::lock_guard lock(mutex_);
    fixSize_ = size;
}
pf::Size DXSharePDFTool::exportSize() const {
    std::lock_guard lock(mutex_);
    return exportSize_;
}
void DXSharePDFTool::setExportSize(pf::Size size) {
    std::lock_guard lock(mutex_);
    exportSize_ = size;
}

std::string DXSharePDFTool::pdfFolderPath() {
    const fs::path caches = pf::Sandbox::shared().caches();
    // An empty result tells callers that there is no folder to write to.
    if (caches.empty()) return {};
    return caches.string() + "/" + kPDFFolderName;
}

void DXSharePDFTool::createPDFFolderIfNeeded() {
    const std::string folder = pdfFolderPath();
    if (folder.empty()) return;
    std::error_code ec;
    fs::create_directories(folder, ec);
}

void DXSharePDFTool::removeExistingPDF(const std::string& fileName) {
    createPDFFolderIfNeeded();
    std::error_code ec;
    fs::remove(pdfFolderPath() + "/" + fileName, ec);
}

pf::Size DXSharePDFTool::pageBox(pf::Size image, double W, double H) {
    // The floor keeps the divisions below defined when an image has no size. With W = 612 and H
    // not given, a 1000 x 2000 image gets a box of 612 x 1224.
    const double w = std::max(image.width, kMinDimension), h = std::max(image.height, kMinDimension);
    const bool hasW = W >= kMinDimension, hasH = H >= kMinDimension;
    if (hasW && hasH) return {W, H};
    if (hasW) return {W, W * h / w};
    if (hasH) return {H * w / h, H};
    return {w, h};
}

pf::Size DXSharePDFTool::fit(pf::Size image, pf::Size box) {
    // The box height must not be 0. A box wider in proportion than the image is limited by its
    // height, otherwise by its width: 2000 x 1000 in 595 x 842 compares 0.71 with 2 and becomes
    // 595 x 297.5.
    const double w = std::max(image.width, kMinDimension), h = std::max(image.height, kMinDimension);
    if (box.width / box.height >= w / h) return {box.height * w / h, box.height};
    return {box.width, box.width * h / w};
}

std::pair<bool, std::vector<std::int64_t>> DXSharePDFTool::createPDF(
    const PageSource& source, const std::string& fileName, pf::ImagePtr watermark,
    const std::optional<std::string>& password, double width, double height) {
    std::vector<std::int64_t> failed;
    // The file name is one path component: a name that climbs or nests would
    // write outside the PDF folder.
    if (fileName.empty() || fileName == "." || fileName == ".." ||
        fileName.find('/') != std::string::npos || fileName.find('\0') != std::string::npos) {
        pf::consoleLine("PDF not written: unusable file name \"" + fileName + "\"");
        return {false, failed};
    }
    // Refused before the previous file of that name is removed.
    if (!pf::file::hasRoomToWrite(pdfFolderPath())) {
        pf::consoleLine("PDF not written: the disk is almost full");
        return {false, failed};
    }
    // From here on the earlier file of that name is gone, so refusals that must keep it belong
    // above this line.
    removeExistingPDF(fileName);
    const std::string folder = pdfFolderPath();
    if (folder.empty() || !fs::is_directory(folder)) {
        pf::consoleLine("PDF not written: no PDF folder");
        return {false, failed};
    }
    const fs::path path = folder + "/" + fileName;

    HaruDocument pdf;
    if (!pdf.doc) return {false, failed};
    HPDF_Image mark = nullptr;
    pf::Size markSize{0, 0};
    // The watermark is loaded once, and its handle is reused on each page that asks for it.
    if (watermark && watermark->size().width > kMinDimension && watermark->size().height > kMinDimension) {
        mark = loadImage(pdf, PageData::withImage(watermark), &markSize);
    }

    std::int64_t index = 0;
    for (;;) {
        PageData page;
        try {
            // An exception counts as a failed page and the loop goes on with the next index. The
            // source must therefore return an end record at some point, since throwing does not
            // stop the loop.
            page = source(index);
        } catch (const std::exception& e) {
            page = PageData::withError(pf::Error::make("DXSharePDFTool", 2, e.what()));
        }
        // The error is tested first because an error page carries no picture either and would
        // otherwise be taken for the end.
        if (page.error) {
            failed.push_back(index);
        } else if (!page.image && page.jpegData.empty()) {
            break;
        }
        ++index;

        pf::Size imagePoints{0, 0};
        HPDF_Image image = page.error ? nullptr : loadImage(pdf, page, &imagePoints);
        // index has already moved on, so the page just handled is index - 1.
        if (!page.error && !image) failed.push_back(index - 1);
        // The file format bounds a page side to 3 .. 14,400 points; a blank
        // page (no image) would otherwise have no size at all.
        pf::Size box = pageBox(imagePoints, width, height);
        // A blank page with no size given comes out as 3 x 3 points; with only a width of 595 it
        // becomes 595 x 595. Clamping can change the proportions, so the image is fitted to the
        // clamped box: 20000 x 1000 gets a 14400 x 1000 page and is drawn 14400 x 720.
        box.width = std::clamp(box.width, kMinPageSide, kMaxPageSide);
        box.height = std::clamp(box.height, kMinPageSide, kMaxPageSide);
        HPDF_Page pdfPage = HPDF_AddPage(pdf.doc);
        if (!pdfPage) break;
        HPDF_Page_SetWidth(pdfPage, HPDF_REAL(box.width));
        HPDF_Page_SetHeight(pdfPage, HPDF_REAL(box.height));

        // Read after the source has run, so a size the source sets applies to the very page it
        // returns, and stays until changed. It affects only how large the image is drawn; the page
        // box stays the same and the image is centred in it.
        const pf::Size fix = fixSize();
        const pf::Size draw = (fix.width > 0 && fix.height > 0) ? fit(imagePoints, fix) : fit(imagePoints, box);
        drawTopLeft(pdfPage, image, box.height, (box.width - draw.width) / 2, (box.height - draw.height) / 2,
                    draw.width, draw.height);
        if (page.markNeeded && mark) {
            // The mark is stamped at half its size, 10 points from the right and bottom edges. A
            // 200 x 80 mark on a 595 x 842 page covers 100 x 40 from x = 485, y = 792, on top of
            // the picture.
            const double w = markSize.width / 2, h = markSize.height / 2;
            drawTopLeft(pdfPage, mark, box.height, box.width - w - kWatermarkInset,
                        box.height - h - kWatermarkInset, w, h);
        }
    }

    // False when no pages came at all, and when each one failed. In the second case the file of
    // blank pages is still saved, so a false result does not prove that no file exists.
    const bool someDrawn = std::int64_t(failed.size()) < index;
    if (pdf.firstError != HPDF_OK) {
        pf::consoleLine("PDF not written: the PDF library reported error " + std::to_string(pdf.firstError));
        return {false, failed};
    }
    // Written beside the target first, so a failure never leaves half a file
    // under the final name.
    const fs::path plain = path.string() + ".plain.partial";
    bool ok = HPDF_SaveToFile(pdf.doc, plain.string().c_str()) == HPDF_OK;
    std::error_code ec;
    if (ok && password) {
        std::string why;
        // qpdf reads the plain file and writes the encrypted copy to the final path. The plain one
        // holds the unprotected pages, so it is removed whether or not locking worked.
        ok = DXQPDFFile::lock(plain, path, *password, &why);
        if (!ok) pf::consoleLine("PDF not locked: " + why);
        fs::remove(plain, ec);
    } else if (ok) {
        fs::rename(plain, path, ec);
        // The outcome is taken from ec before the cleanup below reuses it.
        ok = !ec;
    }
    if (!ok) {
        fs::remove(plain, ec);
        return {false, failed};
    }
    return {someDrawn, failed};
}
