#include "Platform/Vision/TextRecognition.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <memory>

namespace pf::vision {

namespace {

constexpr const char* kErrorDomain = "pf.vision.TextRecognition";
constexpr const char* kSystemTessdata = "/usr/share/tesseract-ocr/5/tessdata";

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

TextRecognitionResult performTextRecognition(const pf::Image& image, const TextRecognitionRequest& request) {
    TextRecognitionResult result;
    if (image.mat().empty()) {
        result.error = pf::Error::make(kErrorDomain, -1, "The image has no pixels.");
        return result;
    }
    cv::Mat upright = image.uprightBGRA();
    cv::Mat rgb;
    cv::cvtColor(upright, rgb, cv::COLOR_BGRA2RGB);

    auto api = std::make_unique<tesseract::TessBaseAPI>();
    std::string languages = joinLanguages(request.recognitionLanguages);
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    bool ready = api->Init(prefix, languages.c_str(), tesseract::OEM_LSTM_ONLY) == 0;
    if (!ready) ready = api->Init(kSystemTessdata, languages.c_str(), tesseract::OEM_LSTM_ONLY) == 0;
    if (!ready) {
        result.error = pf::Error::make(kErrorDomain, -1, "The text recognition data could not be loaded.");
        return result;
    }
    api->SetPageSegMode(request.recognitionLevel == TextRecognitionLevel::Fast ? tesseract::PSM_SPARSE_TEXT
                                                                                : tesseract::PSM_AUTO);
    api->SetImage(rgb.data, rgb.cols, rgb.rows, 3, static_cast<int>(rgb.step));
    api->SetSourceResolution(300);
    if (api->Recognize(nullptr) != 0) {
        result.error = pf::Error::make(kErrorDomain, -1, "The text recognition failed.");
        api->End();
        return result;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            std::string line = trimmed(text.get());
            if (line.empty()) continue;
            RecognizedTextObservation observation;
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            if (it->BoundingBox(tesseract::RIL_TEXTLINE, &x0, &y0, &x1, &y1))
                observation.boundingBox = pf::Rect(x0, y0, x1 - x0, y1 - y0);
            float confidence = it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f;
            observation.candidates.push_back({line, std::clamp(confidence, 0.0f, 1.0f)});
            result.observations.push_back(std::move(observation));
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api->End();
    return result;
}

}  // namespace pf::vision
