/*
 * Shrinks an image to fit a box, measured in pixels of the upright bitmap.
 */
#include "Utils/KPImagePicker/KPImageManager.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

pf::ImagePtr KPImageManager::compressSizeWithImage(const pf::ImagePtr& image, double maxWidth, double maxHeight) {
    if (!image || maxWidth <= 0 || maxHeight <= 0) return image;
    cv::Mat upright = image->uprightBGRA();
    double w = upright.cols, h = upright.rows;
    if (w <= maxWidth && h <= maxHeight) return image;
    // The smaller ratio makes both sides fit: 4000x2000 into 1000x1000 takes 0.25, not 0.5, giving
    // 1000x500.
    double k = std::min(maxWidth / w, maxHeight / h);
    int nw = std::max(1, int(std::floor(w * k))), nh = std::max(1, int(std::floor(h * k)));
    cv::Mat out;
    cv::resize(upright, out, {nw, nh}, 0, 0, cv::INTER_AREA);
    return pf::Image::fromMat(out);
}
