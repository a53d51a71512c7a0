/*
 * Fits the page model so that projected page points land on the sampled text points, then
 * resamples the photo through the fitted model. optimiseModel must run first: it leaves its result
 * in params.values, which optimisePageSize and remapPage read. Both fits go through minimise,
 * which joins the NLopt C library to a C++ objective. The evaluation budget is counted in params
 * and applies to the model fit only.
 */
#include "DXPhotoEngine/Flatten/ModelFit.h"

#include "Platform/Foundation/Console.h"

#include <nlopt.h>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

namespace dewarp {

namespace {

constexpr int kBudgetNumerator = 1024000000;
// Random steps of the principal-axis method are seeded the same way on
// every call, so one photo always flattens the same way.
constexpr unsigned long kMinimiserSeed = 20170101;

struct NloptDeleter {
    void operator()(nlopt_opt opt) const { nlopt_destroy(opt); }
};
using NloptHandle = std::unique_ptr<std::remove_pointer_t<nlopt_opt>, NloptDeleter>;

// Handed to NLopt as its untyped data pointer. It lives on minimise's stack, which is long enough
// because nlopt_optimize runs synchronously; opt is borrowed from the handle there.
struct MinimiserCall {
    const MinimiserObjective* objective;
    nlopt_opt opt;
    std::exception_ptr error;
};

// No exception may leave this function, since it would unwind through NLopt's C frames. The method
// is derivative-free, so the gradient is not filled in.
double minimiserTrampoline(unsigned n, const double* x, double* /*gradient*/, void* data) {
    auto* call = static_cast<MinimiserCall*>(data);
    try {
        return (*call->objective)(x, int(n));
    } catch (...) {
        // Keep the objective's exception and stop; minimise rethrows it.
        call->error = std::current_exception();
        nlopt_force_stop(call->opt);
        return HUGE_VAL;
    }
}

double secondsSince(std::chrono::system_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::system_clock::now() - start).count();
}

// Rounds up to a multiple of the decimation (toward +infinity, so that a
// non-positive size stays non-positive).
long long roundUpToDecimation(long long v) {
    // The remainder takes the sign of v: 17 leaves 1 and becomes 32, while -20 leaves -4 and
    // becomes -16.
    long long r = v % kRemapDecimate;
    if (r > 0) return v + (kRemapDecimate - r);
    return v - r;
}

// Checked before narrowing, because converting a double that is out of the integer type's range is
// undefined behaviour.
bool fitsInt(double v) { return std::isfinite(v) && std::abs(v) < double(std::numeric_limits<int>::max()); }

}  // namespace

// Dividing twice avoids squaring n1, which overflows int above 46340. For 319 points n1 is 320,
// giving 3200000 and then 10000 evaluations. Above 31999 points the budget is 0 and the first
// evaluation throws.
int evaluationBudget(int pointCount) {
    int n1 = pointCount + 1;
    if (n1 <= 0) return kBudgetNumerator;
    return kBudgetNumerator / n1 / n1;
}

double minimise(double tolerance, double maximumStep, int n, int printLevel, double* x,
                const MinimiserObjective& objective) {
    (void)printLevel;  // the minimiser never prints
    // With no coordinate to vary, the objective is evaluated once and x stays as it is.
    if (n < 1) return objective(x, n);
    NloptHandle opt(nlopt_create(NLOPT_LN_PRAXIS, unsigned(n)));
    if (!opt) return std::numeric_limits<double>::quiet_NaN();
    MinimiserCall call{&objective, opt.get(), nullptr};
    nlopt_set_min_objective(opt.get(), minimiserTrampoline, &call);
    // The tolerance bounds the distance (Euclidean norm) between the point
    // returned and the true minimum. NLopt tests each coordinate on its own,
    // so each gets tolerance / sqrt(n), which bounds the norm by tolerance.
    nlopt_set_xtol_abs1(opt.get(), tolerance / std::sqrt(double(n)));
    nlopt_set_initial_step1(opt.get(), maximumStep);
    nlopt_srand(kMinimiserSeed);
    double best = std::numeric_limits<double>::quiet_NaN();
    nlopt_result result = nlopt_optimize(opt.get(), x, &best);
    // Comes before the result code is examined, so the objective's own exception reaches the
    // caller with its type intact; optimiseModel relies on that to recognise a spent budget.
    if (call.error) std::rethrow_exception(call.error);
    if (result == NLOPT_INVALID_ARGS || result == NLOPT_OUT_OF_MEMORY)
        return std::numeric_limits<double>::quiet_NaN();
    return best;
}

bool acceptedObjective(double f) { return f > -kAcceptedObjective && f < kAcceptedObjective; }

// Lists of different lengths, or an empty b, give 0, the same value as a perfect match, so a
// caller that needs a real distance must pass equal lengths.
double sumSquaredDistance(const PointList& a, const PointList& b) {
    if (a.size() != b.size() || b.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        cv::Point2d d = a[i] - b[i];
        sum += d.dot(d);
    }
    return sum;
}

double modelObjective(const double* x, int n, const PointList& destination, PageModelParams& params) {
    // Counting from 0 with a budget of 10000, calls 0 to 9999 are evaluated and the next one
    // throws, leaving evaluations at 10001. Nothing here resets the count between fits on the same
    // params.
    int k = params.evaluations++;
    if (k >= evaluationBudget(params.pointCount)) throw DXObjectiveException();
    const int count = params.pointCount;
    std::vector<double> xs(size_t(count) + 1, 0.0), ys(size_t(count) + 1, 0.0);
    // x holds kSpanOffset model values, then one y per span, then one x per sample. Slot 0 of xs
    // and ys stays at the page origin (0, 0), so samples start at slot 1. With spans of 2 and 3
    // samples, slots 1 and 2 share the first span's y and slots 3 to 5 the second's. pointsPerSpan
    // must add up to pointCount, or ys is overrun.
    const double* xcoords = x + kSpanOffset + params.spanCount;
    for (int i = 0; i < count; ++i) xs[size_t(i) + 1] = xcoords[i];
    size_t at = 1;
    for (int span = 0; span < params.spanCount; ++span)
        for (int j = 0; j < params.pointsPerSpan[size_t(span)]; ++j) ys[at++] = x[kSpanOffset + span];
    return sumSquaredDistance(destination, projectPagePoints(xs, ys, x));
}

bool optimiseModel(const cv::Mat& /*working*/, const PointList& destination, PageModelParams& params,
                   ModelFitReport* report) {
    auto start = std::chrono::system_clock::now();
    ModelFitReport local;
    ModelFitReport& r = report ? *report : local;
    // Clears whatever an earlier fit left in the caller's report.
    r = {};
    r.budget = evaluationBudget(params.pointCount);
    double f = 0;
    try {
        // params.values is both the starting point and the place where the fitted values end up.
        f = minimise(kModelTolerance, kModelMaxStep, params.total, 0, params.values.data(),
                     [&](const double* x, int n) { return modelObjective(x, n, destination, params); });
    } catch (const DXObjectiveException&) {
        r.budgetSpent = true;
        r.finalObjective = std::numeric_limits<double>::quiet_NaN();
        r.evaluations = params.evaluations;
        return false;
    }
    r.finalObjective = f;
    r.evaluations = params.evaluations;
    std::ostringstream line;
    line << "optimization(params) took " << secondsSince(start) << "sec, n=" << params.total;
    pf::consoleLine(line.str());
    return acceptedObjective(f);
}

double pageSizeObjective(const double* dims, int /*n*/, const PointList& target, const PageModelParams& params) {
    PointList projected = projectPagePoints({dims[0]}, {dims[1]}, params.values.data());
    return sumSquaredDistance(target, projected);
}

void optimisePageSize(const std::vector<cv::Point2d>& corners, const PageModelParams& params,
                      cv::Size2d& pageSize) {
    // The page's far point (width, height) is fitted to the corner at index 2; at() throws when
    // there are fewer than three corners.
    PointList target = {corners.at(2)};
    double dims[2] = {pageSize.width, pageSize.height};
    auto start = std::chrono::system_clock::now();
    minimise(kPageSizeTolerance, kPageSizeMaxStep, 2, 0, dims,
             [&](const double* x, int n) { return pageSizeObjective(x, n, target, params); });
    pageSize = {dims[0], dims[1]};
    std::ostringstream took, dimsLine;
    took << "optimization(dims) took " << secondsSince(start) << "sec.";
    dimsLine << "got page dims " << pageSize.width << " x " << pageSize.height;
    pf::consoleLine(took.str());
    pf::consoleLine(dimsLine.str());
}

bool plausiblePageSize(cv::Size2d fitted, cv::Size2d rough) {
    auto within = [](double v, double reference) {
        // Both limits are inclusive: a rough side of 2 accepts fitted sides from 0.5 to 8.
        return std::isfinite(v) && v > 0 && v <= reference * kPageSizeRange && v * kPageSizeRange >= reference;
    };
    return within(fitted.width, rough.width) && within(fitted.height, rough.height);
}

cv::Size remapOutputSize(int inputRows, cv::Size2d pageSize) {
    // For 1000 rows and a page of 1.5 x 2, the height is 1000, rounded up to 1008; the width is
    // 1.5 * 1008 / 2 = 756, rounded up to 768.
    double h0d = 0.5 * pageSize.height * kOutputZoom * inputRows;
    if (!fitsInt(h0d)) return {0, 0};
    long long height = roundUpToDecimation((long long)h0d);
    // Returns before the division by the page height below.
    if (pageSize.height == 0) return {0, int(height)};
    double w0d = pageSize.width * double(height) / pageSize.height;
    if (!fitsInt(w0d) || !fitsInt(double(height))) return {0, 0};
    long long width = roundUpToDecimation((long long)w0d);
    if (!fitsInt(double(width))) return {0, 0};
    return {int(width), int(height)};
}

std::vector<double> evenSteps(int count, double end) {
    std::vector<double> steps;
    if (count <= 0) return steps;
    steps.reserve(size_t(count));
    steps.push_back(0.0);
    if (count == 1) return steps;
    const double step = end / (count - 1);
    // Steps are accumulated, so the last one can differ from end by rounding error.
    for (int i = 1; i < count; ++i) steps.push_back(steps.back() + step);
    return steps;
}

namespace {

void clampMap(cv::Mat& map, float lower, float upper) {
    // For a photo side of one or two pixels the bounds meet or cross, and the map is left
    // unclamped.
    if (!(lower < upper)) return;
    cv::max(map, lower, map);
    cv::min(map, upper, map);
}

}  // namespace

cv::Mat remapPage(const cv::Mat& input, cv::Size2d pageSize, const PageModelParams& params) {
    const int R = input.rows, C = input.cols;
    cv::Size out = remapOutputSize(R, pageSize);
    std::ostringstream line;
    line << " output will be " << out.width << "x" << out.height;
    pf::consoleLine(line.str());
    if (out.width < 1 || out.height < 1) return {};
    // Both sides are positive multiples of the decimation, so these divisions are exact and give
    // at least 1. An output of 768 x 1008 gives a grid of 48 by 63 points.
    const int cols = out.width / kRemapDecimate, rows = out.height / kRemapDecimate;
    std::vector<double> xs = evenSteps(cols, pageSize.width), ys = evenSteps(rows, pageSize.height);
    // gridPoints: row by row, the page point (x, y) for every x of each row.
    std::vector<double> gx, gy;
    gx.reserve(size_t(rows) * cols);
    gy.reserve(size_t(rows) * cols);
    for (double y : ys)
        for (double x : xs) {
            gx.push_back(x);
            gy.push_back(y);
        }
    // A 16 x 32 output, for example, has only two grid points and is refused.
    if (gx.size() < 4) return {};
    PointList projected = projectPagePoints(gx, gy, params.values.data());
    toPixels(cv::Size(C, R), projected);
    // fillMaps
    cv::Mat mapX(rows, cols, CV_64F), mapY(rows, cols, CV_64F);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // Uses the same row-by-row order in which gx and gy were filled; changing one loop
            // means changing the other.
            const cv::Point2d& p = projected[size_t(r) * cols + c];
            mapX.at<double>(r, c) = p.x;
            mapY.at<double>(r, c) = p.y;
        }
    cv::Mat fullX, fullY;
    // The map is enlarged to the photo's own size, so the result is C by R; the size in out only
    // decides how dense the projected grid is.
    cv::resize(mapX, fullX, cv::Size(C, R), 0, 0, cv::INTER_CUBIC);
    cv::resize(mapY, fullY, cv::Size(C, R), 0, 0, cv::INTER_CUBIC);
    // cv::remap takes floating-point maps in single precision, not double.
    fullX.convertTo(fullX, CV_32F);
    fullY.convertTo(fullY, CV_32F);
    // Clamping follows the enlargement because cubic interpolation can overshoot the grid values,
    // and projected points may also fall outside the photo.
    clampMap(fullX, 1.0f, float(C - 1));
    clampMap(fullY, 1.0f, float(R - 1));
    cv::Mat result;
    cv::remap(input, result, fullX, fullY, cv::INTER_CUBIC, cv::BORDER_REPLICATE, cv::Scalar());
    return result;
}

}  // namespace dewarp
