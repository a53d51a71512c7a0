#include "Platform/Vision/TextRecognition.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace pf::vision {

namespace {

constexpr const char* kErrorDomain = "pf.vision.TextRecognition";
constexpr const char* kSystemTessdata = "/usr/share/tesseract-ocr/5/tessdata";
constexpr int kMeasureLongSide = 2000;
// Fewer letters than this say too little about the text's size.
constexpr size_t kMinMeasuredLetters = 50;

std::string joinLanguages(const std::vector<std::string>& languages) {
    if (languages.empty()) return "eng";
    std::string out;
    for (const auto& l : languages) {
        if (!out.empty()) out += "+";
        out += l;
    }
    return out;
}

// Text without the line break Tesseract puts after every line.
std::string trimmed(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
    std::size_t start = 0;
    while (start < s.size() && s[start] == ' ') ++start;
    return s.substr(start);
}

}  // namespace

std::vector<RecognizedText> RecognizedTextObservation::topCandidates(std::size_t count) const {
    std::vector<RecognizedText> out(candidates.begin(), candidates.begin() + std::min(count, candidates.size()));
    return out;
}

namespace {

// The calling thread's recogniser, initialised for one language set and
// kept for the thread's life: initialising loads the language model, which
// costs more than recognising a small page. `busy` is held while it works.
struct RecognizerSlot {
    std::mutex busy;
    std::unique_ptr<tesseract::TessBaseAPI> api;
    std::string languages;
};

// Every thread's recogniser, so that those of threads still alive when the
// program ends are shut down before the recogniser library's own caches go
// (which otherwise report the models they still share as leaked). First
// used after a recogniser was initialised, so it is destroyed before them.
std::atomic<bool> registryGone{false};

class RecognizerRegistry {
public:
    void add(const std::shared_ptr<RecognizerSlot>& slot) {
        std::lock_guard<std::mutex> guard(mutex_);
        slots_.push_back(slot);
    }
    void remove(const RecognizerSlot* slot) {
        std::lock_guard<std::mutex> guard(mutex_);
        slots_.erase(std::remove_if(slots_.begin(), slots_.end(), [&](const auto& s) { return s.get() == slot; }),
                     slots_.end());
    }
    ~RecognizerRegistry() {
        registryGone = true;
        std::lock_guard<std::mutex> guard(mutex_);
        for (auto& slot : slots_) {
            std::lock_guard<std::mutex> busy(slot->busy);
            if (slot->api) slot->api->End();
            slot->api.reset();
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<RecognizerSlot>> slots_;
};

RecognizerRegistry& registry() {
    static RecognizerRegistry instance;
    return instance;
}

// Owns the thread's slot; a thread that ends frees its recogniser.
struct ThreadSlot {
    std::shared_ptr<RecognizerSlot> slot = std::make_shared<RecognizerSlot>();
    bool registered = false;
    ~ThreadSlot() {
        if (registered && !registryGone) registry().remove(slot.get());
        std::lock_guard<std::mutex> busy(slot->busy);
        if (slot->api) slot->api->End();
        slot->api.reset();
    }
};

// The thread's slot with its recogniser ready for languages (busy held by
// the caller), or null when the language data cannot be loaded.
tesseract::TessBaseAPI* threadRecognizer(RecognizerSlot& slot, const std::string& languages) {
    if (slot.api && slot.languages == languages) return slot.api.get();
    slot.api.reset();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    bool ready = api->Init(prefix, languages.c_str(), tesseract::OEM_LSTM_ONLY) == 0;
    if (!ready) ready = api->Init(kSystemTessdata, languages.c_str(), tesseract::OEM_LSTM_ONLY) == 0;
    if (!ready) return nullptr;
    slot.api = std::move(api);
    slot.languages = languages;
    return slot.api.get();
}

// Leaves the thread's recogniser ready for the next page whatever happens.
struct ClearOnExit {
    tesseract::TessBaseAPI* api;
    ~ClearOnExit() { api->Clear(); }
};

}  // namespace

double measuredTextHeight(const cv::Mat& grey) {
    if (grey.empty() || grey.type() != CV_8UC1) return 0;
    // Measured on a copy about 2000 pixels long, where letters of body text
    // still stand apart.
    const int longSide = std::max(grey.cols, grey.rows);
    const int factor = std::max(1, longSide / kMeasureLongSide);
    cv::Mat work;
    if (factor > 1)
        cv::resize(grey, work, cv::Size(grey.cols / factor, grey.rows / factor), 0, 0, cv::INTER_AREA);
    else
        work = grey;
    if (work.cols < 16 || work.rows < 16) return 0;
    // Ink darker than its neighbourhood, so shading and paper tone do not
    // matter.
    int window = std::max(15, std::max(work.cols, work.rows) / 40) | 1;
    cv::Mat ink;
    cv::adaptiveThreshold(work, ink, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, window, 12);
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    std::vector<int> heights;
    for (int i = 1; i < n; ++i) {
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        // Letters and words: not specks, rules, frames or pictures.
        if (h < 3 || h > work.rows / 8 || w > work.cols / 3 || w > 40 * h || h > 4 * w) continue;
        heights.push_back(h);
    }
    if (heights.size() < kMinMeasuredLetters) return 0;
    std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
    return double(heights[heights.size() / 2]) * factor;
}

double recognitionScale(const cv::Mat& grey) {
    const double height = measuredTextHeight(grey);
    if (height <= 0) return 1.0;
    return std::min(1.0, kRecognitionTextHeight / height);
}

TextRecognitionResult performTextRecognition(const pf::Image& image, const TextRecognitionRequest& request) {
    TextRecognitionResult result;
    if (image.mat().empty()) {
        result.error = pf::Error::make(kErrorDomain, -1, "The image has no pixels.");
        return result;
    }
    cv::Mat upright = image.uprightBGRA();
    double scale = 1.0;
    if (request.atNeededResolution) {
        cv::Mat grey;
        cv::cvtColor(upright, grey, cv::COLOR_BGRA2GRAY);
        scale = recognitionScale(grey);
    }
    cv::Mat rgb;
    if (scale < 1.0) {
        cv::Mat smaller;
        cv::resize(upright, smaller, cv::Size(), scale, scale, cv::INTER_AREA);
        cv::cvtColor(smaller, rgb, cv::COLOR_BGRA2RGB);
    } else {
        cv::cvtColor(upright, rgb, cv::COLOR_BGRA2RGB);
    }

    thread_local ThreadSlot mine;
    std::unique_lock<std::mutex> busy(mine.slot->busy);
    tesseract::TessBaseAPI* api = threadRecognizer(*mine.slot, joinLanguages(request.recognitionLanguages));
    if (!api) {
        result.error = pf::Error::make(kErrorDomain, -1, "The text recognition data could not be loaded.");
        return result;
    }
    if (!mine.registered && !registryGone) {
        // The registry's shutdown takes its own lock, then each slot's: the
        // slot is let go while joining, so the two are never taken the other
        // way round.
        busy.unlock();
        registry().add(mine.slot);
        mine.registered = true;
        busy.lock();
        api = threadRecognizer(*mine.slot, joinLanguages(request.recognitionLanguages));
        if (!api) {
            result.error = pf::Error::make(kErrorDomain, -1, "The text recognition data could not be loaded.");
            return result;
        }
    }
    ClearOnExit clear{api};
    api->SetPageSegMode(request.recognitionLevel == TextRecognitionLevel::Fast ? tesseract::PSM_SPARSE_TEXT
                                                                                : tesseract::PSM_AUTO);
    api->SetImage(rgb.data, rgb.cols, rgb.rows, 3, static_cast<int>(rgb.step));
    api->SetSourceResolution(300);
    if (api->Recognize(nullptr) != 0) {
        result.error = pf::Error::make(kErrorDomain, -1, "The text recognition failed.");
        return result;
    }
    const double back = 1.0 / scale;
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            std::string line = trimmed(text.get());
            if (line.empty()) continue;
            RecognizedTextObservation observation;
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            if (it->BoundingBox(tesseract::RIL_TEXTLINE, &x0, &y0, &x1, &y1))
                observation.boundingBox = pf::Rect(x0 * back, y0 * back, (x1 - x0) * back, (y1 - y0) * back);
            float confidence = it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f;
            observation.candidates.push_back({line, std::clamp(confidence, 0.0f, 1.0f)});
            result.observations.push_back(std::move(observation));
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    return result;
}

}  // namespace pf::vision
