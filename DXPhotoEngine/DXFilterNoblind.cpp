// The colour-blind correction filter: the page recoloured through the one of
// two colour-lookup cubes whose grey rendering varies the most.

#include "DXPhotoEngine/DXFilter.h"

#include "DXPhotoEngine/DXFilterSupport.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/ImageFilter/ColorLookupFilter.h"
#include "Platform/ImageFilter/ImageMat.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

using dxfilter::guarded;

namespace {

// Picks a colour lookup cube by trial. Each of the two cubes is applied to a small copy of the
// page, the result is drained of colour, and the spread of its grey values is the score. The
// filter object that wins then gets the sharpened full page in place of the small copy and is
// rendered. Separately, bitmapTransition applies a cube pixel by pixel on the CPU, with
// createRGBABitmapFromImage preparing both of its inputs.
constexpr int kThumbnailSide = 320;
constexpr int kLookupSide = pf::ColorLookupFilter::kLookupImageSide;
// Levels per channel in the cube. The 64 blue slices lie as 8 x 8 tiles of 64 x 64 pixels, which
// fills 512 x 512 exactly.
constexpr int kLevels = 64;

// Gives null, with a console line, when the image is missing, unreadable or of another size, since
// tile positions only make sense at kLookupSide.
pf::CIImagePtr loadLookup(const char* name) {
    auto path = pf::Bundle::main().pathForResource(name, "png");
    if (!path) {
        pf::consoleLine(std::string("colour lookup image missing: ") + name);
        return nullptr;
    }
    auto image = pf::Image::fromFile(*path);
    if (!pf::hasBitmap(image) || image->pixelWidth() != kLookupSide || image->pixelHeight() != kLookupSide) {
        pf::consoleLine(std::string("colour lookup image unusable: ") + name);
        return nullptr;
    }
    return pf::CIImage::withImage(*image);
}

// The filter keeps its lookup image, so a caller can later swap the input image alone.
std::shared_ptr<pf::ColorLookupFilter> lookupFilter(const pf::CIImagePtr& input, const pf::CIImagePtr& lookup) {
    auto f = std::make_shared<pf::ColorLookupFilter>();
    f->setValue(input, pf::kCIInputImageKey);
    f->setValue(lookup, pf::ColorLookupFilter::kInputLookupImageKey);
    return f;
}

}  // namespace

// Returns the summed variance of the first three channels, not a standard deviation. A page half 0
// and half 200 has a deviation of 100 per channel and gives 3 x 10000 = 30000.
double DXFilter::stdevForCGImage(const pf::ImagePtr& image) {
    if (!image || image->mat().empty()) return 0;
    cv::Mat px = image->mat();
    // A single channel would fill only stddev[0] and score a third of the same page in colour. The
    // result goes to a new buffer, so the image's own pixels stay as they are.
    if (px.channels() == 1) cv::cvtColor(px, px, cv::COLOR_GRAY2BGRA);
    cv::Scalar mean, stddev;
    cv::meanStdDev(px, mean, stddev);
    return stddev[0] * stddev[0] + stddev[1] * stddev[1] + stddev[2] * stddev[2];
}

double DXFilter::scoreForCIImage(const pf::CIImagePtr& image, const pf::Rect& extent) {
    if (!image) return 0;
    auto grey = image->applyingFilter("CIColorControls", {{pf::kCIInputSaturationKey, 0.0}});
    return stdevForCGImage(dxfilter::render(grey, extent));
}

pf::ImagePtr DXFilter::contrastAndNoblind(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return guarded("contrastAndNoblind", [&]() -> pf::ImagePtr {
        auto P = pf::CIImage::withImage(*image);
        const pf::Rect E = P->extent();
        auto sharp = P->applyingFilter("CISharpenLuminance");
        if (!sharp) return nullptr;

        // The table is chosen on a stretched thumbnail, so the choice costs
        // the same for every page size.
        // An upright BGRA page is read in place rather than copied upright.
        const cv::Mat& stored = image->mat();
        // May share the image's own buffer, so it must only be read.
        const cv::Mat upright = image->orientation() == pf::ImageOrientation::Up && stored.type() == CV_8UC4
                                    ? stored
                                    : image->uprightBGRA();
        cv::Mat thumb;
        cv::resize(upright, thumb, cv::Size(kThumbnailSide, kThumbnailSide), 0, 0, cv::INTER_AREA);
        auto T = pf::CIImage::withMat(thumb);
        const pf::Rect E2 = T->extent();

        std::shared_ptr<pf::ColorLookupFilter> kept;
        double keptScore = 0;
        for (const char* name : {kDeuteranopeLookup, kProtanopeLookup}) {
            auto lookup = loadLookup(name);
            // Without both tables the filter gives nothing rather than a
            // half-made choice.
            if (!lookup) return nullptr;
            auto filter = lookupFilter(T, lookup);
            double score = scoreForCIImage(filter->outputImage(), E2);
            // The first cube is kept whatever its score, so kept is set after the loop even for a
            // blank page. On a tie the first one listed stays.
            if (!kept || score > keptScore) {
                kept = filter;
                keptScore = score;
            }
        }
        // The scores came from the unsharpened thumbnail; only the final render sees the sharpened
        // page.
        kept->setValue(sharp, pf::kCIInputImageKey);
        return dxfilter::render(kept->outputImage(), E);
    });
}

// Multiplies the colours by alpha and keeps alpha itself: 200 at alpha 128 becomes 100. Gives an
// empty matrix on failure, which bitmapTransition turns into null.
cv::Mat DXFilter::createRGBABitmapFromImage(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return {};
    try {
        cv::Mat rgba = pf::imageToRGBAMat(*image, true), alpha, alpha4, out;
        cv::extractChannel(rgba, alpha, 3);
        // The constant 255 in the fourth plane makes the division by 255 return alpha unchanged.
        cv::merge(std::vector<cv::Mat>{alpha, alpha, alpha, cv::Mat(alpha.size(), CV_8U, cv::Scalar(255))}, alpha4);
        cv::multiply(rgba, alpha4, out, 1.0 / 255.0);
        return out;
    } catch (const cv::Exception&) {
        return {};
    }
}

pf::ImagePtr DXFilter::bitmapTransition(const pf::ImagePtr& image, const pf::ImagePtr& lutImage) {
    cv::Mat src = createRGBABitmapFromImage(image), lut = createRGBABitmapFromImage(lutImage);
    if (src.empty() || lut.empty()) return nullptr;
    // The cube layout needs exactly 512 x 512 pixels.
    if (lut.cols != kLookupSide || lut.rows != kLookupSide) return nullptr;
    cv::Mat out(src.size(), CV_8UC4);
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const auto* s = src.ptr<cv::Vec4b>(y);
            auto* o = out.ptr<cv::Vec4b>(y);
            for (int x = 0; x < src.cols; ++x) {
                double r = s[x][0] / 255.0 * (kLevels - 1), g = s[x][1] / 255.0 * (kLevels - 1),
                       b = s[x][2] / 255.0 * (kLevels - 1);
                // Blue falls between two slices: 100 gives 24.7, so slices 24 and 25 are mixed
                // with f = 0.7. At 255 both are slice 63 and f is 0.
                int k0 = int(std::floor(b)), k1 = int(std::ceil(b));
                auto sample = [&](int k) {
                    // Red and green go to the nearest entry, without interpolation. They reach 63
                    // at most, so rounding never spills into the neighbouring tile. Slice 25
                    // starts at x = 64, y = 192.
                    int lx = int(r + 64 * (k % 8) + 0.5), ly = int(g + 64 * (k / 8) + 0.5);
                    return lut.at<cv::Vec4b>(std::min(ly, kLookupSide - 1), std::min(lx, kLookupSide - 1));
                };
                cv::Vec4b first = sample(k0), second = sample(k1);
                double f = b - std::floor(b);
                for (int c = 0; c < 3; ++c) o[x][c] = std::uint8_t((1 - f) * first[c] + f * second[c]);
                o[x][3] = s[x][3];
            }
        }
    });
    return pf::matToImage(out);
}
