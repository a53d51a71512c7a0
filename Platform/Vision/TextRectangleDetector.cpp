#include "Platform/Vision/TextRectangleDetector.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace pf {

namespace {

// Detection runs at most at this long side; boxes are mapped back.
constexpr int kWorkingLongSide = 1600;
// Letter heights as fractions of the working image's shorter side.
constexpr double kMinCharHeight = 0.006, kMaxCharHeight = 0.08;
constexpr int kMinCharPixels = 5;
constexpr double kMaxAspect = 3.0;       // width / height of one blob
constexpr double kMinFill = 0.08;        // ink pixels / box area
constexpr double kHeightRatio = 1.8;     // neighbours on a line
constexpr double kMaxGap = 1.5;          // horizontal gap, in letter heights
constexpr std::size_t kMinCharsPerLine = 3;

struct UnionFind {
    std::vector<int> parent;
    explicit UnionFind(int n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    int find(int i) { return parent[i] == i ? i : parent[i] = find(parent[i]); }
    void join(int a, int b) { parent[find(a)] = find(b); }
};

}  // namespace

std::optional<std::vector<TextObservation>> detectTextRectangles(const Image& image) {
    const cv::Mat& src = image.mat();
    if (src.empty()) return std::nullopt;
    try {
        cv::Mat grey;
        if (src.channels() == 4) cv::cvtColor(src, grey, cv::COLOR_BGRA2GRAY);
        else if (src.channels() == 3) cv::cvtColor(src, grey, cv::COLOR_BGR2GRAY);
        else grey = src;
        double scale = 1.0;
        const int longSide = std::max(grey.cols, grey.rows);
        if (longSide > kWorkingLongSide) {
            scale = double(kWorkingLongSide) / longSide;
            cv::resize(grey, grey, cv::Size(), scale, scale, cv::INTER_AREA);
        }
        const int shortSide = std::min(grey.cols, grey.rows);
        if (shortSide < 8) return std::vector<TextObservation>{};

        int block = std::max(15, (shortSide / 30) | 1);
        cv::Mat ink, labels, stats, centroids;
        cv::adaptiveThreshold(grey, ink, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, block, 12);
        int n = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);

        const double minH = std::max<double>(kMinCharPixels, kMinCharHeight * shortSide);
        const double maxH = kMaxCharHeight * shortSide;
        std::vector<cv::Rect> chars;
        for (int i = 1; i < n; ++i) {
            cv::Rect r(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                       stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
            int area = stats.at<int>(i, cv::CC_STAT_AREA);
            if (r.height < minH || r.height > maxH || r.width > kMaxAspect * r.height) continue;
            if (area < kMinFill * r.area()) continue;
            if (r.x == 0 || r.y == 0 || r.br().x >= grey.cols || r.br().y >= grey.rows) continue;
            chars.push_back(r);
        }
        std::sort(chars.begin(), chars.end(), [](const cv::Rect& a, const cv::Rect& b) { return a.x < b.x; });

        // Blobs of similar height whose vertical centres line up and whose
        // horizontal gap is small belong to one line.
        UnionFind lines(int(chars.size()));
        for (std::size_t i = 0; i < chars.size(); ++i) {
            const cv::Rect& a = chars[i];
            for (std::size_t j = i + 1; j < chars.size(); ++j) {
                const cv::Rect& b = chars[j];
                double h = std::max(a.height, b.height);
                if (b.x - a.br().x > kMaxGap * h) break;
                if (std::max(a.height, b.height) > kHeightRatio * std::min(a.height, b.height)) continue;
                double ca = a.y + a.height / 2.0, cb = b.y + b.height / 2.0;
                if (std::abs(ca - cb) > 0.5 * h) continue;
                lines.join(int(i), int(j));
            }
        }
        std::vector<std::vector<int>> groups(chars.size());
        for (std::size_t i = 0; i < chars.size(); ++i) groups[lines.find(int(i))].push_back(int(i));

        const double W = grey.cols, H = grey.rows;
        auto normalised = [&](const cv::Rect& r) {
            return Rect{r.x / W, (H - r.br().y) / H, r.width / W, r.height / H};
        };
        std::vector<TextObservation> out;
        for (auto& g : groups) {
            if (g.size() < kMinCharsPerLine) continue;
            TextObservation obs;
            cv::Rect box = chars[g.front()];
            for (int i : g) {
                box |= chars[i];
                obs.characterBoxes.push_back(normalised(chars[i]));
            }
            obs.boundingBox = normalised(box);
            out.push_back(std::move(obs));
        }
        // Reading order: top line first.
        std::sort(out.begin(), out.end(), [](const TextObservation& a, const TextObservation& b) {
            return a.boundingBox.maxY() > b.boundingBox.maxY();
        });
        return out;
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
}

}  // namespace pf
