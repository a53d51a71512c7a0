#pragma once
// Files that come from outside: an opened file is accepted by its type
// identifier and copied into the share-extension inbox; a PDF page is drawn
// into an image for the import.

#include "Modules/Scan/Import/DXPDFDocument.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Graphics/Image.h"

#include <optional>
#include <string>

class DXImportFileManager {
public:
    DXImportFileManager() = delete;

    enum class FileKind { image, pdf };
    // The kind the inbox takes a file of this extension as; none: refused.
    // PNG, JPEG and generic images, WebP, and PDF; HEIC, GIF and the rest
    // are refused.
    static std::optional<FileKind> acceptedKind(const std::string& pathExtension);

    // Copies an accepted file into the inbox under the next free index,
    // leaving every file already waiting there. False when refused, without
    // an inbox, or when the copy failed (the reason is logged).
    static bool copyOpenedFile(const pf::URL& fileURL);

    // Page `pageNumber` (from 1) at the screen's scale, rotated as the page
    // says, on white. None when the page does not exist, is empty, or would
    // be larger than the image type decodes.
    static pf::ImagePtr pageImage(const DXPDFDocument& document, int pageNumber, double scale);
    // The pixels per point pages are drawn at: the main screen's scale, 2
    // when it has none. Main thread.
    static double renderScale();
};
