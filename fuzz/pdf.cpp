// PDF files from outside as the import reads them: opened with poppler, a
// locked one unlocked with a password (never asked for pages while locked),
// and its first pages drawn within the image type's pixel cap.
//
// Input: the password (up to 32 characters, ended by a backslash and one
// more byte, the data provider's usual form), then the PDF's bytes.

#include "Modules/Scan/Import/DXImportFileManager.h"
#include "Modules/Scan/Import/DXPDFDocument.h"
#include "Platform/Graphics/ImageHeader.h"
#include "fuzz/FuzzSandbox.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <poppler-page.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A small cap keeps each run fast and proves pages above it are refused
    // before they are drawn.
    static const bool capped = (pf::ImageHeader::setMaxDecodePixels(1u << 18), true);
    (void)capped;
    FuzzedDataProvider input(data, size);
    const std::string password = input.ConsumeRandomLengthString(32);
    const auto bytes = input.ConsumeRemainingBytes<std::uint8_t>();
    const auto file = fwfuzz::sandboxRoot() / "import.pdf";
    fwfuzz::writeBytes(file, bytes.data(), bytes.size());

    auto pdf = DXPDFDocument::open(file);
    if (!pdf) return 0;
    (void)pdf->isEncrypted();
    if (pdf->isLocked()) {
        if (pdf->pageCount() != 0 || pdf->page(1)) {
            std::fprintf(stderr, "a locked PDF gave pages\n");
            std::abort();
        }
        if (!pdf->unlockWithPassword(password)) return 0;
    }
    const int count = pdf->pageCount();
    for (int number = 0; number <= count + 1 && number <= 3; ++number) {
        auto image = DXImportFileManager::pageImage(*pdf, number, 0.5);
        if (!image) continue;
        if (number < 1 || number > count) std::abort();  // a page that does not exist
        // The renderer may round a pixel up on each side.
        const double w = image->pixelWidth(), h = image->pixelHeight();
        if (w <= 0 || h <= 0 || (w - 1) * (h - 1) > double(pf::ImageHeader::maxDecodePixels())) std::abort();
    }
    return 0;
}
