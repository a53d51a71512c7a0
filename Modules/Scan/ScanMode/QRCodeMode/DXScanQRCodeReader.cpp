// Wraps ZXing for both directions, with OpenCV converting between the app's bitmaps and the single
// grey channel ZXing works on. Exceptions from either library stop here and become an error text
// or a null image. ZX_USE_UTF8 must be defined before the ZXing headers, as it selects their
// std::string form of the text.
#define ZX_USE_UTF8 1
#include "Modules/Scan/ScanMode/QRCodeMode/DXScanQRCodeReader.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>
#include <opencv2/imgproc.hpp>

std::optional<std::vector<DXScanQRCodeResult>> DXScanQRCodeReader::decodeAll(const pf::ImagePtr& image,
                                                                             std::string& error) {
    if (!image || image->mat().empty()) {
        error = "no bitmap";
        return std::nullopt;
    }
    try {
        cv::Mat bgra = image->uprightBGRA();
        cv::Mat gray;
        // Four and three channels are converted; anything else is taken to be grey already.
        if (bgra.channels() == 4) cv::cvtColor(bgra, gray, cv::COLOR_BGRA2GRAY);
        else if (bgra.channels() == 3) cv::cvtColor(bgra, gray, cv::COLOR_BGR2GRAY);
        else gray = bgra;
        if (!gray.isContinuous()) gray = gray.clone();
        // The view only points into gray and does not own the pixels, so gray must live until
        // ReadBarcodes returns. The row stride is passed along explicitly.
        ZXing::ImageView view(gray.data, gray.cols, gray.rows, ZXing::ImageFormat::Lum, int(gray.step));
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        hints.setTryHarder(true);
        hints.setBinarizer(ZXing::Binarizer::LocalAverage);
        auto found = ZXing::ReadBarcodes(view, hints);
        std::vector<DXScanQRCodeResult> results;
        for (const auto& r : found) {
            if (!r.isValid()) continue;
            DXScanQRCodeResult out;
            out.text = r.text();
            for (const auto& p : r.position()) out.points.push_back({double(p.x), double(p.y)});
            results.push_back(std::move(out));
        }
        // An empty find counts as a failure, so a list that is returned holds at least one code.
        if (results.empty()) {
            error = "no QR code found";
            return std::nullopt;
        }
        return results;
    } catch (const std::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

pf::ImagePtr DXScanQRCodeReader::encode(const std::string& text, int side) {
    try {
        auto matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                          .setEncoding(ZXing::CharacterSet::UTF8)
                          .encode(text, side, side);
        auto pixels = ZXing::ToMatrix<std::uint8_t>(matrix);
        // The Mat borrows the bytes of pixels without copying. The cast is harmless because
        // cvtColor only reads them, and the result gets memory of its own.
        cv::Mat gray(pixels.height(), pixels.width(), CV_8UC1, const_cast<std::uint8_t*>(pixels.data()));
        cv::Mat bgra;
        cv::cvtColor(gray, bgra, cv::COLOR_GRAY2BGRA);
        return pf::Image::fromMat(bgra);
    } catch (const std::exception&) {
        return nullptr;
    }
}
