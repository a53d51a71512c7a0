#pragma once
// The PDF writer shared by every export: page images handed over one at a time
// by a page source become one PDF file in the PDF cache folder
// (<Caches>/iPDF), each page boxed, the image fitted and centred, an optional
// watermark stamped and an optional password (AES-256, user = owner).

#include "Platform/Foundation/Error.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class DXSharePDFTool {
public:
    struct PageData {
        pf::ImagePtr image;
        std::optional<pf::Error> error;
        bool markNeeded = false;
        // The page's file bytes when they are already a JPEG: the writer embeds
        // them as they are (no decode, no re-encode) when they are upright and
        // of the image's pixel size. A page may give only these, with no image.
        std::vector<std::uint8_t> jpegData;

        static PageData withImage(pf::ImagePtr image, bool markNeeded = false);
        static PageData withError(pf::Error error, bool markNeeded = false);
        // Reads a JPEG file for embedding as it is; any other image file is
        // decoded. An unreadable file gives a record with an error.
        static PageData fromFile(const std::filesystem::path& path, bool markNeeded = false);
        static PageData end() { return {}; }
    };
    using PageSource = std::function<PageData(std::int64_t index)>;

    static DXSharePDFTool& shared();

    // Fixed box for the page being handed over; a page source may set it.
    pf::Size fixSize() const;
    void setFixSize(pf::Size size);
    // Page size of the next PDFs; a dimension below 0.001 is not given.
    pf::Size exportSize() const;
    void setExportSize(pf::Size size);

    // Writes <pdfFolderPath>/<fileName>. Returns success (fewer pages failed
    // than were handed over) and the failed page indexes in order.
    std::pair<bool, std::vector<std::int64_t>> createPDF(const PageSource& source,
                                                         const std::string& fileName,
                                                         pf::ImagePtr watermark,
                                                         const std::optional<std::string>& password,
                                                         double width, double height);

    static std::string pdfFolderPath();
    static void createPDFFolderIfNeeded();
    static void removeExistingPDF(const std::string& fileName);

    // The page box of an image of w x h points for a page size of W x H.
    static pf::Size pageBox(pf::Size image, double W, double H);
    // An image of w x h fitted into a box, keeping its aspect ratio.
    static pf::Size fit(pf::Size image, pf::Size box);

private:
    DXSharePDFTool() = default;
    mutable std::mutex mutex_;
    pf::Size fixSize_{0, 0};
    pf::Size exportSize_{0, 0};
};
