#include "AppFrame/Toolbox/DXCommonTools.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace pf;

double DXCommonTools::makeFloat(double v, double min, double max) { return v < min ? min : v > max ? max : v; }

bool DXCommonTools::checkSizeIsEmpty(Size s) { return !(s.width > 0 && s.height > 0); }

double DXCommonTools::checkFitScaleWithSize(Size s, Size max) {
    if (checkSizeIsEmpty(s) || checkSizeIsEmpty(max)) return 1;
    float a = float(max.width / s.width), b = float(max.height / s.height);
    return std::min(a, b);
}

Size DXCommonTools::checkFitSizeWithImage(const Image& image, Size max) {
    Size s = image.size();
    double k = checkFitScaleWithSize(s, max);
    return {s.width * k, s.height * k};
}

std::string DXCommonTools::checkStringForKey(const std::string& key, const std::optional<Dictionary>& dict,
                                             const std::string& holder) {
    if (!dict || key.empty()) return holder;
    auto it = dict->find(key);
    if (it == dict->end()) return holder;
    std::string v = it->second.asString();
    return v.empty() ? holder : v;
}

ImagePtr DXCommonTools::cropImage(const Image& image, const Rect& rect) {
    Size s = image.size();
    if (s.width <= 0 || s.height <= 0) return nullptr;
    // Display space to the stored bitmap, by orientation, then to pixels.
    AffineTransform t;
    switch (image.orientation()) {
        case ImageOrientation::Down: t = AffineTransform::rotation(-M_PI).translatedBy(-s.width, -s.height); break;
        case ImageOrientation::Right: t = AffineTransform::rotation(-M_PI / 2).translatedBy(-s.width, 0); break;
        case ImageOrientation::Left: t = AffineTransform::rotation(M_PI / 2).translatedBy(0, -s.height); break;
        default: break;
    }
    t = t.scaledBy(image.scale(), image.scale());
    Rect px = t.apply(rect.standardized());
    cv::Rect r(int(std::lround(px.minX())), int(std::lround(px.minY())), int(std::lround(px.width())), int(std::lround(px.height())));
    r &= cv::Rect(0, 0, image.pixelWidth(), image.pixelHeight());
    if (r.width <= 0 || r.height <= 0) return nullptr;
    return Image::fromMat(image.mat()(r).clone(), image.scale(), image.orientation());
}

ImagePtr DXCommonTools::thumbnailOfImage(const Image& image, double size) {
    cv::Mat up = image.uprightBGRA();
    if (up.empty() || up.rows == 0 || size <= 0) return nullptr;
    double aspect = double(up.cols) / up.rows;
    double longest = aspect > 1 ? aspect * size : size / aspect;
    double k = longest / std::max(up.cols, up.rows);
    if (k >= 1) return Image::fromMat(up, 1.0);  // thumbnails never enlarge
    cv::Mat out;
    cv::resize(up, out, cv::Size(std::max(1, int(std::lround(up.cols * k))), std::max(1, int(std::lround(up.rows * k)))), 0, 0,
               cv::INTER_AREA);
    return Image::fromMat(out, 1.0);
}
