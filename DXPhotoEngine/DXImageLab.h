#pragma once
// Contour-based page-corner finding and ink extraction on OpenCV: the corner
// finder the camera's still detection uses, the signature and stamp cut-outs
// of the signature, stamp and greeting-card tools, and small helpers. Class
// operations only; synchronous, stateless, safe on any thread.

#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <vector>

using DXPolygon = std::vector<pf::Point>;

class DXImageLab {
public:
    DXImageLab() = delete;

    // Closed outlines of the photograph as polygons (whole bitmap pixels,
    // origin top left), at most `limited` of them (at least one is kept when
    // any qualifies), each with an area of at least |rows·cols·szie|.
    static std::vector<DXPolygon> findTurningPoints(const pf::ImagePtr& image, std::size_t limited, double szie);
    static pf::ImagePtr drawRectangles(const pf::ImagePtr& image, std::size_t limited, double size);
    // A closed red outline, thickness 3, into an RGBA matrix.
    static void drawApprox(const DXPolygon& polygon, cv::Mat& image);

    // Cut-outs: the photograph's colours with the ink as alpha. An empty
    // image when the photograph has no bitmap; the re-rendered photograph
    // when it is under 10 pixels a side.
    static pf::ImagePtr detectSignatureImageV2(const pf::ImagePtr& image);
    static pf::ImagePtr detectSignatureImageV1(const pf::ImagePtr& image);
    static pf::ImagePtr detectStampImageV2(const pf::ImagePtr& image);
    static pf::ImagePtr detectStampImageV1(const pf::ImagePtr& image);
    // Black ink on white, grey.
    static pf::ImagePtr extractBlackImage(const pf::ImagePtr& image);
    // Overlay of back and fore; back, else fore, else an empty image when
    // either has no bitmap.
    static pf::ImagePtr blendWithBack(const pf::ImagePtr& back, const pf::ImagePtr& fore);

    static pf::ImagePtr preprocessImage(const pf::ImagePtr& image);
    static pf::ImagePtr gray(const pf::ImagePtr& image);
    static pf::ImagePtr imageApplyingAlpha(const pf::ImagePtr& image, double alpha);
    // A BGRA camera frame whose centre is sharp enough (Laplacian energy in
    // 75..165); no for frames under 2 pixels a side.
    static bool detectCenterBlur(const cv::Mat& bgraFrame);
};
