#pragma once
// Last stages of page flattening: fitting the page model to the span
// samples, fitting the page size, and remapping the photo onto a flat page.

#include "DXPhotoEngine/Flatten/PageModel.h"

#include <opencv2/core.hpp>

#include <exception>
#include <functional>

// Thrown by the model objective once its evaluation budget is spent; only
// optimiseModel catches it.
class DXObjectiveException : public std::exception {
public:
    const char* what() const noexcept override { return "objective evaluation budget spent"; }
};

namespace dewarp {

constexpr double kModelTolerance = 0.01;
constexpr double kModelMaxStep = 0.001;
constexpr double kPageSizeTolerance = 0.001;
constexpr double kPageSizeMaxStep = 0.001;
constexpr double kAcceptedObjective = 100;  // accepted: -100 < f < 100
constexpr double kOutputZoom = 1.0;
constexpr int kRemapDecimate = 16;

// Evaluations the model objective may spend for n sample points:
// 1,024,000,000 / (n + 1) / (n + 1) in 32-bit integer arithmetic.
int evaluationBudget(int pointCount);

// Derivative-free minimisation by Brent's principal-axis method. x (n
// doubles) is changed in place to the minimum found; the final objective
// value is returned. An exception thrown by the objective passes out.
using MinimiserObjective = std::function<double(const double* x, int n)>;
double minimise(double tolerance, double maximumStep, int n, int printLevel, double* x,
                const MinimiserObjective& objective);

// The fit is accepted when its final objective lies strictly between -100
// and 100 (not a number is not accepted).
bool acceptedObjective(double f);

double sumSquaredDistance(const PointList& a, const PointList& b);

double modelObjective(const double* x, int n, const PointList& destination, PageModelParams& params);

// What the model fit did, for the failure message.
struct ModelFitReport {
    bool budgetSpent = false;
    double finalObjective = 0;  // not a number when the budget ran out
    int budget = 0;
    int evaluations = 0;
};
bool optimiseModel(const cv::Mat& working, const PointList& destination, PageModelParams& params,
                   ModelFitReport* report = nullptr);

double pageSizeObjective(const double* dims, int n, const PointList& target, const PageModelParams& params);
void optimisePageSize(const std::vector<cv::Point2d>& corners, const PageModelParams& params,
                      cv::Size2d& pageSize);
// Whether a fitted page size can be used: both sides positive and within a
// factor of kPageSizeRange of the rough size the corners gave. The size fit
// is unchecked and can run off; the flattening then keeps the rough size.
constexpr double kPageSizeRange = 4;
bool plausiblePageSize(cv::Size2d fitted, cv::Size2d rough);

// Output size for an input of the given rows: height from the page's aspect,
// both sides rounded up to a multiple of the remap decimation. Zero or less
// when the page size gives no output.
cv::Size remapOutputSize(int inputRows, cv::Size2d pageSize);
std::vector<double> evenSteps(int count, double end);
cv::Mat remapPage(const cv::Mat& input, cv::Size2d pageSize, const PageModelParams& params);

}  // namespace dewarp
