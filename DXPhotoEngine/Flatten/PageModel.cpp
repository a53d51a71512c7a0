/*
 * Builds a first estimate of the page's pose and shape, and evaluates that model for given page
 * points. Page axes come from the spans' principal directions and corners from the outline's
 * extent along them; samples are then measured from the top left corner along those axes. The pose
 * solved from the corners, zero curl and the page coordinates are packed into one flat vector,
 * whose pose and curl slots projectPagePoints reads back. Object points, destination points and
 * packed coordinates must share one order: corner 0 first where present, then samples span after
 * span.
 */
#include "DXPhotoEngine/Flatten/PageModel.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace dewarp {

namespace {

// Settings of the RANSAC pose search. The reprojection error is in the unit of the corners, which
// are normalised coordinates here, not pixels.
constexpr int kPoseIterations = 100;
constexpr float kPoseReprojectionError = 8.0f;
constexpr double kPoseConfidence = 0.99;

// The principal point is zero because normalised coordinates have their origin at the image
// centre. An unrotated page at depth 1.2 projects at scale 1, since 1.2 * x / 1.2 = x.
const cv::Matx33d kCameraMatrix(kFocalLength, 0, 0, 0, kFocalLength, 0, 0, 0, 1);

// Reads elements as doubles by one running index, so the matrix must already be a CV_64F row or
// column; initialModel converts first.
bool allFinite(const cv::Mat& m) {
    for (int i = 0; i < int(m.total()); ++i)
        if (!std::isfinite(m.at<double>(i))) return false;
    return true;
}

}  // namespace

const cv::Matx33d& cameraMatrix() { return kCameraMatrix; }

// Coordinates are measured from umin and vmin, so corner 0 becomes the page origin that
// initialModel gives its object points.
PageKeypoints pageKeypoints(cv::Size workingSize, const std::vector<cv::Point>& outline,
                            const std::vector<PointList>& spanSamples) {
    cv::Point2d weighted(0, 0);
    double totalWeight = 0;
    for (const auto& samples : spanSamples) {
        if (samples.empty()) continue;
        // The matrix is a view on the samples, not a copy; the const_cast is acceptable because
        // PCA only reads it.
        cv::Mat data(int(samples.size()), 2, CV_64F, const_cast<cv::Point2d*>(samples.data()));
        cv::PCA pca(data, cv::noArray(), cv::PCA::DATA_AS_ROW, 1);
        cv::Point2d direction(pca.eigenvectors.at<double>(0, 0), pca.eigenvectors.at<double>(0, 1));
        // The end-to-end distance is the weight, so long lines dominate the page direction and a
        // single sample, with distance 0, has no say.
        double weight = cv::norm(samples.back() - samples.front());
        weighted += direction * weight;
        totalWeight += weight;
    }
    // With no measurable span the direction is undefined; zero keeps the
    // arithmetic finite and the pose estimate below then fails cleanly.
    cv::Point2d d = totalWeight > 0 ? weighted / totalWeight : cv::Point2d(0, 0);
    // A principal direction has no natural sign. Turning it to the right makes e point down the
    // image, so the minima of u and v mean left and top: (-1, 0) becomes (1, 0) and e is (0, 1).
    if (d.x < 0) d = -d;
    cv::Point2d e(-d.y, d.x);

    std::vector<cv::Point> hull;
    // Extremes along a direction always lie on the hull, so its points suffice for the ranges
    // below.
    cv::convexHull(outline, hull, false, true);
    PointList hullPoints(hull.begin(), hull.end());
    toNormalized(workingSize, hullPoints);

    double umin = 0, umax = 0, vmin = 0, vmax = 0;
    // The first point seeds all four limits; the zeros above are no real extremes.
    for (size_t i = 0; i < hullPoints.size(); ++i) {
        double u = hullPoints[i].dot(d), v = hullPoints[i].dot(e);
        if (i == 0 || u < umin) umin = u;
        if (i == 0 || u > umax) umax = u;
        if (i == 0 || v < vmin) vmin = v;
        if (i == 0 || v > vmax) vmax = v;
    }

    PageKeypoints kp;
    // initialModel takes the width from corners 0 and 1 and the height from 0 and 3, so this order
    // must stay.
    kp.corners = {d * umin + e * vmin, d * umax + e * vmin, d * umax + e * vmax, d * umin + e * vmax};
    for (const auto& samples : spanSamples) {
        double meanV = 0;
        std::vector<double> xs;
        xs.reserve(samples.size());
        for (const auto& s : samples) {
            meanV += s.dot(e);
            xs.push_back(s.dot(d) - umin);
        }
        // An empty span still adds an entry to both lists, which keeps their indices in step with
        // spanSamples.
        meanV = samples.empty() ? 0.0 : meanV / double(samples.size());
        kp.ycoords.push_back(meanV - vmin);
        kp.xcoords.push_back(std::move(xs));
    }
    return kp;
}

// With two spans of 3 and 2 samples, total is 2 + 5 + 8 = 15: y offsets sit at 8 and 9, x
// coordinates at 10 to 14. The evaluations counter is left as it was.
void packModelParams(const cv::Vec3d& rvec, const cv::Vec3d& tvec,
                     const std::vector<double>& ycoords,
                     const std::vector<std::vector<double>>& xcoords, PageModelParams& params) {
    params.pointsPerSpan.clear();
    for (const auto& xs : xcoords) params.pointsPerSpan.push_back(int(xs.size()));
    params.spanCount = int(xcoords.size());
    params.pointCount = 0;
    for (int n : params.pointsPerSpan) params.pointCount += n;
    params.total = params.spanCount + params.pointCount + kSpanOffset;
    params.values.assign(params.total, 0.0);
    for (int i = 0; i < 3; ++i) {
        params.values[kRotationOffset + i] = rvec[i];
        params.values[kTranslationOffset + i] = tvec[i];
    }
    params.values[kCubicOffset] = 0.0;
    params.values[kCubicOffset + 1] = 0.0;
    for (int i = 0; i < params.spanCount; ++i)
        params.values[kSpanOffset + i] = i < int(ycoords.size()) ? ycoords[i] : 0.0;
    int k = kSpanOffset + params.spanCount;
    for (const auto& xs : xcoords)
        for (double x : xs) params.values[k++] = x;
}

// params is written only after every check has passed, so a failed call leaves it unchanged.
std::optional<cv::Size2d> initialModel(const std::vector<cv::Point2d>& corners,
                                       const std::vector<double>& ycoords,
                                       const std::vector<std::vector<double>>& xcoords,
                                       PageModelParams& params) {
    if (corners.size() != 4) return std::nullopt;
    double width = cv::norm(corners[1] - corners[0]);
    double height = cv::norm(corners[3] - corners[0]);
    // Object corners follow the order of the image corners and lie in the plane z = 0.
    std::vector<cv::Point3d> object = {{0, 0, 0}, {width, 0, 0}, {width, height, 0}, {0, height, 0}};
    cv::Mat rvec, tvec;
    bool solved = false;
    // A page without width or height collapses the four points, so the solver is skipped and
    // solved stays false; a NaN size fails this test too.
    if (width > 0 && height > 0) {
        solved = cv::solvePnPRansac(object, corners, cameraMatrix(), cv::Mat(), rvec, tvec, false,
                                    kPoseIterations, kPoseReprojectionError, kPoseConfidence,
                                    cv::noArray(), cv::SOLVEPNP_ITERATIVE);
    }
    // A failed estimate leaves the pose unset; the flattening fails instead
    // of fitting from whatever the outputs hold.
    if (!solved || rvec.total() != 3 || tvec.total() != 3) return std::nullopt;
    // The checks and reads below access the pose as doubles, so the conversion has to come first.
    rvec.convertTo(rvec, CV_64F);
    tvec.convertTo(tvec, CV_64F);
    if (!allFinite(rvec) || !allFinite(tvec)) return std::nullopt;
    cv::Vec3d r(rvec.at<double>(0), rvec.at<double>(1), rvec.at<double>(2));
    cv::Vec3d t(tvec.at<double>(0), tvec.at<double>(1), tvec.at<double>(2));
    packModelParams(r, t, ycoords, xcoords, params);
    return cv::Size2d(width, height);
}

// pointCount only sizes the reservation; the result always holds every sample. An empty corners
// list throws at at(0).
PointList destinationPoints(const std::vector<cv::Point2d>& corners,
                            const std::vector<PointList>& spanSamples, int pointCount) {
    PointList points;
    points.reserve(size_t(pointCount) + 1);
    points.push_back(corners.at(0));
    for (const auto& samples : spanSamples) points.insert(points.end(), samples.begin(), samples.end());
    return points;
}

// ys must be at least as long as xs, and params must hold at least the eight pose and cubic
// values.
PointList projectPagePoints(const std::vector<double>& xs, const std::vector<double>& ys,
                            const double* params) {
    const double alpha = params[kCubicOffset], beta = params[kCubicOffset + 1];
    // f(0) = 0, f'(0) = alpha, f(1) = 0, f'(1) = beta.
    const double c3 = alpha + beta, c2 = -2 * alpha - beta, c1 = alpha;
    // The height is evaluated in Horner form. With alpha 0.1 and beta 0 the coefficients are 0.1,
    // -0.2 and 0.1, so x = 0.5 is lifted by 0.0125.
    std::vector<cv::Point3d> object(xs.size());
    for (size_t i = 0; i < xs.size(); ++i) {
        double x = xs[i];
        object[i] = {x, ys[i], ((c3 * x + c2) * x + c1) * x};
    }
    PointList projected;
    if (object.empty()) return projected;
    // Both matrices view the parameter vector in place, so the projection uses its current values
    // without copying.
    cv::Mat rvec(1, 3, CV_64F, const_cast<double*>(params + kRotationOffset));
    cv::Mat tvec(1, 3, CV_64F, const_cast<double*>(params + kTranslationOffset));
    cv::projectPoints(object, rvec, tvec, cameraMatrix(), cv::Mat(), projected);
    return projected;
}

}  // namespace dewarp
