/*
 * Cuts people out of a photo as a mask, using a segmentation network loaded once and shared by the
 * process. A photo is turned upright, reduced if large and passed to the model; the output is
 * brought to a square grid of class labels, and the person cells are painted white on black.
 * Without a model, or when a step fails, the result is null, and OpenCV's exceptions are caught
 * and written to the console.
 */
#include "Platform/Vision/PersonSegmentation.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Network/ServiceSettings.h"

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <mutex>

namespace pf {

namespace {

// Photos larger than this on either side are redrawn at kModelSide first.
constexpr int kLargestOwnBitmap = 720;
constexpr int kModelSide = 640;
// The network's input, filled by scaling (aspect not kept).
constexpr int kNetworkInput = 513;
// A model file larger than this is not read.
constexpr std::uintmax_t kMaxModelBytes = 512u << 20;

class OnnxSegmentationModel : public SegmentationModel {
public:
    explicit OnnxSegmentationModel(cv::dnn::Net net) : net_(std::move(net)) {}
    std::optional<cv::Mat> predict(const cv::Mat& bgr) override {
        try {
            // The mean is subtracted before scaling, so byte values 0 to 255 become -1 to 1.
            cv::Mat blob = cv::dnn::blobFromImage(bgr, 1.0 / 127.5, cv::Size(kNetworkInput, kNetworkInput),
                                                  cv::Scalar(127.5, 127.5, 127.5), /*swapRB=*/true, /*crop=*/false);
            // Setting the input and running the net must stay together, or another thread could
            // replace the input in between. The blob is prepared outside the lock.
            std::lock_guard g(lock_);
            net_.setInput(blob);
            // Cloned under the lock because the result may share the net's own memory, which the
            // next run overwrites.
            return net_.forward().clone();
        } catch (const cv::Exception& e) {
            consoleLine(std::string("person segmentation failed: ") + e.what());
            return std::nullopt;
        }
    }

private:
    std::mutex lock_;
    cv::dnn::Net net_;
};

// The setting wins over the bundled resource, and a setting that names an unusable file gives no
// model rather than falling back to the bundle.
std::shared_ptr<SegmentationModel> loadConfiguredModel() {
    std::optional<std::filesystem::path> path;
    if (auto setting = ServiceSettings::value(kPersonModelSetting)) path = *setting;
    else path = Bundle::main().pathForResource(kPersonModelResource, "onnx");
    if (!path) return nullptr;
    std::error_code ec;
    auto bytes = std::filesystem::file_size(*path, ec);
    if (ec || bytes == 0 || bytes > kMaxModelBytes) {
        consoleLine("person segmentation model unusable: " + path->string());
        return nullptr;
    }
    try {
        cv::dnn::Net net = cv::dnn::readNet(path->string());
        if (net.empty()) return nullptr;
        return std::make_shared<OnnxSegmentationModel>(std::move(net));
    } catch (const cv::Exception& e) {
        consoleLine(std::string("person segmentation model not loaded: ") + e.what());
        return nullptr;
    }
}

// The once flag admits a single load, while the lock guards the model pointer, which can still be
// replaced afterwards.
struct Shared {
    std::once_flag once;
    std::mutex lock;
    std::shared_ptr<SegmentationModel> model;
    bool overridden = false;
};

Shared& shared() {
    static Shared s;
    return s;
}

}  // namespace

// Accepts n × n labels, with or without leading dimensions of 1, or 1 × classes × n × n scores,
// which are reduced to the best class per cell. Other shapes, non-square ones included, give
// nothing, as the caller takes the row count for both sides.
std::optional<cv::Mat> segmentationLabels(const cv::Mat& output) {
    if (output.empty() || output.channels() != 1) return std::nullopt;
    std::vector<int> shape(output.size.p, output.size.p + output.dims);
    cv::Mat out;
    output.convertTo(out, CV_32F);
    auto square = [](int a, int b) { return a > 0 && a == b; };
    if (shape.size() == 2 && square(shape[0], shape[1])) return out.reshape(1, shape[0]);
    if (shape.size() == 3 && shape[0] == 1 && square(shape[1], shape[2])) return out.reshape(1, shape[1]);
    if (shape.size() == 4 && shape[0] == 1 && shape[1] == 1 && square(shape[2], shape[3])) return out.reshape(1, shape[2]);
    if (shape.size() == 4 && shape[0] == 1 && shape[1] > kPersonClass && square(shape[2], shape[3])) {
        const int classes = shape[1], n = shape[2];
        cv::Mat labels(n, n, CV_32F);
        const float* data = out.ptr<float>();
        // Scores lie plane by plane: with n = 4, class 2 of cell 5 is at 2 * 16 + 5 = 37. On a tie
        // the lower class stays.
        for (int i = 0; i < n * n; ++i) {
            int best = 0;
            for (int c = 1; c < classes; ++c)
                if (data[c * n * n + i] > data[best * n * n + i]) best = c;
            labels.ptr<float>()[i] = float(best);
        }
        return labels;
    }
    return std::nullopt;
}

// The first caller loads the model while others wait. A null result is kept too, so a failed load
// is not tried again.
std::shared_ptr<SegmentationModel> PersonSegmentation::sharedModel() {
    Shared& s = shared();
    std::call_once(s.once, [&] {
        auto model = loadConfiguredModel();
        std::lock_guard g(s.lock);
        if (!s.overridden) s.model = std::move(model);
    });
    std::lock_guard g(s.lock);
    return s.model;
}

void PersonSegmentation::preload() {
    DispatchQueue::global()->async([] { sharedModel(); });
}

void PersonSegmentation::setSharedModelForTesting(std::shared_ptr<SegmentationModel> model) {
    Shared& s = shared();
    // If a load is already running, this waits for it, and the model set below then replaces its
    // result.
    std::call_once(s.once, [] {});  // the configured model is never loaded over it
    std::lock_guard g(s.lock);
    s.overridden = true;
    s.model = std::move(model);
}

// The mask has the image's size in points, or else the model's n × n grid. A photo without people
// gives an all-black mask, not null.
ImagePtr findHumanImage(const Image& image, bool atImageSize) {
    if (image.mat().empty()) return nullptr;
    auto model = PersonSegmentation::sharedModel();
    if (!model) return nullptr;
    try {
        // Always upright, whatever the size: the mask must line up with the
        // photo as it is shown.
        cv::Mat upright = image.uprightBGRA(), bgr;
        cv::cvtColor(upright, bgr, cv::COLOR_BGRA2BGR);
        if (bgr.cols > kLargestOwnBitmap || bgr.rows > kLargestOwnBitmap)
            cv::resize(bgr, bgr, cv::Size(kModelSide, kModelSide), 0, 0, cv::INTER_AREA);
        auto output = model->predict(bgr);
        if (!output) return nullptr;
        auto labels = segmentationLabels(*output);
        if (!labels) return nullptr;
        const int n = labels->rows;
        const Size points = image.size();
        // A size that rounds to 0 is raised to 1 so that the mask is never empty.
        const int w = atImageSize ? std::max(1, int(std::lround(points.width))) : n;
        const int h = atImageSize ? std::max(1, int(std::lround(points.height))) : n;
        cv::Mat mask(h, w, CV_8UC1, cv::Scalar(0));
        // Separate factors per axis undo the squashing of the photo into the network's square
        // input.
        const double cw = double(w) / n, ch = double(h) / n;
        for (int r = 0; r < n; ++r) {
            const float* row = labels->ptr<float>(r);
            for (int c = 0; c < n; ++c) {
                if (int(row[c]) != kPersonClass) continue;
                // One more on each axis so neighbouring cells leave no seams.
                cv::Rect cell(int(c * cw), int(r * ch), int(cw + 1), int(ch + 1));
                // With w = n = 4 the last cell starts at 3 and is 2 wide, one past the edge;
                // uncut, it would make OpenCV throw.
                mask(cell & cv::Rect(0, 0, w, h)).setTo(255);
            }
        }
        return Image::fromMat(mask);
    } catch (const cv::Exception& e) {
        consoleLine(std::string("person mask failed: ") + e.what());
        return nullptr;
    }
}

}  // namespace pf
