/*
 * Asks the page source for the pages twice: a measuring pass finds the widest upright page and the
 * total height, then a drawing pass scales each page into one canvas of that size. The canvas is
 * allocated only after the width cap and the byte limit have been applied, so an oversized result
 * is refused before it takes the memory. The asynchronous entry runs the same blocking work on a
 * global queue and reports back on the main queue.
 */
#include "Modules/Export/LongImage/DXImageConverter.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/FileUtil.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

bool swapsSides(pf::ImageOrientation o) {
    using O = pf::ImageOrientation;
    return o == O::Left || o == O::Right || o == O::LeftMirrored || o == O::RightMirrored;
}

// Pixel size of an image as it is shown (orientation applied).
std::pair<double, double> pixelSize(const pf::Image& image) {
    double w = image.pixelWidth(), h = image.pixelHeight();
    if (swapsSides(image.orientation())) std::swap(w, h);
    return {w, h};
}

// A source that throws ends the sequence just as a null image does, so the pages before it are
// still drawn and the failure shows only in the log.
pf::ImagePtr ask(const DXImageConverter::PageSource& source, std::int64_t index) {
    try {
        return source(index);
    } catch (const std::exception& e) {
        pf::consoleLine(std::string("long image: page source failed: ") + e.what());
        return nullptr;
    }
}

}  // namespace

bool DXImageConverter::writeLongImage(const std::string& outputPath, const PageSource& source) {
    if (!pf::file::hasRoomToWrite(outputPath)) {
        pf::consoleLine("long image not written: the disk is almost full");
        return false;
    }
    double W = 0, H = 0;
    std::vector<std::pair<double, double>> sizes;
    for (std::int64_t i = 0;; ++i) {
        auto image = ask(source, i);
        if (!image) break;
        sizes.push_back(pixelSize(*image));
        W = std::max(W, sizes.back().first);
    }
    for (const auto& [w, h] : sizes) {
        // The page's height once scaled to W. A zero width makes the term infinite or NaN, and
        // skipping it keeps H usable. Pages of 1200 x 1600 and 600 x 800 give W = 1200 and H =
        // 1600 + 1600 = 3200, which the cap below turns into 960 x 2560.
        const double term = W * (h / w);
        if (std::isfinite(term)) H += term;
    }
    // Written as a negation so that a NaN fails it too; an empty sequence stops here with both at
    // 0.
    if (!(W > 1 && H > 1)) return false;
    if (W > kMaxWidth) {
        H = H / W * kMaxWidth;
        if (!std::isfinite(H)) H = 0;
        W = kMaxWidth;
    }
    if (!(W * H * 4 < kMaxCanvasBytes)) return false;

    const int canvasW = int(std::lround(W)), canvasH = int(std::lround(H));
    if (canvasW < 1 || canvasH < 1) return false;
    cv::Mat canvas(canvasH, canvasW, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    double y = 0;
    for (std::int64_t i = 0;; ++i) {
        auto image = ask(source, i);
        if (!image) break;
        const cv::Mat upright = image->uprightBGRA();
        if (upright.empty() || upright.cols <= 0) break;
        double h = W / upright.cols * upright.rows;
        if (!std::isfinite(h)) h = 0;
        // Both edges are rounded from the running position, so a page starts on the row where the
        // one before it ended and rounding leaves no gap. The clamp keeps the last strip inside
        // the canvas, since a rectangle past its edge would make OpenCV throw.
        const int top = int(std::lround(y)), bottom = std::min(canvasH, int(std::lround(y + h)));
        if (bottom > top) {
            cv::Mat scaled;
            cv::resize(upright, scaled, cv::Size(canvasW, bottom - top), 0, 0,
                       upright.cols > canvasW ? cv::INTER_AREA : cv::INTER_LINEAR);
            scaled.copyTo(canvas(cv::Rect(0, top, canvasW, bottom - top)));
        }
        y += h;
    }
    auto data = pf::Image::fromMat(canvas)->jpegData(kJPEGQuality);
    if (data.empty()) return false;
    // The older file goes only now that the new data is ready; the new one is
    // written beside it and moved into place so no half file is left.
    const std::filesystem::path out(outputPath), partial(outputPath + ".partial");
    std::error_code ec;
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        if (!file.good()) {
            file.close();
            std::filesystem::remove(partial, ec);
            return false;
        }
    }
    std::filesystem::remove(out, ec);
    std::filesystem::rename(partial, out, ec);
    if (ec) std::filesystem::remove(partial, ec);
    return !ec;
}

void DXImageConverter::convertToLongImage(const std::string& outputPath, PageSource source,
                                          std::function<void(bool)> completion) {
    pf::DispatchQueue::global(pf::DispatchQueue::QoS::Default)->async(
        [outputPath, source = std::move(source), completion = std::move(completion)] {
            bool ok = false;
            try {
                ok = writeLongImage(outputPath, source);
            } catch (const std::exception& e) {
                pf::consoleLine(std::string("long image not written: ") + e.what());
            }
            pf::DispatchQueue::main()->async([completion, ok] {
                if (completion) completion(ok);
            });
        });
}
