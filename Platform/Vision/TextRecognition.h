#pragma once
// On-device text recognition on Tesseract: the recogniser's text lines, each
// with its candidates (best first) and their confidences in 0..1.

#include "Platform/Foundation/Error.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"

#include <optional>
#include <string>
#include <vector>

namespace pf::vision {

struct RecognizedText {
    std::string string;
    float confidence = 0;  // 0..1
};

// One recognised line: its box in image pixels (origin top left) and its
// candidates, best first.
struct RecognizedTextObservation {
    pf::Rect boundingBox;
    std::vector<RecognizedText> candidates;
    std::vector<RecognizedText> topCandidates(std::size_t count) const;
};

enum class TextRecognitionLevel { Fast, Accurate };

struct TextRecognitionRequest {
    TextRecognitionLevel recognitionLevel = TextRecognitionLevel::Accurate;
    // Tesseract language names ("eng"); empty means English.
    std::vector<std::string> recognitionLanguages;
};

struct TextRecognitionResult {
    std::vector<RecognizedTextObservation> observations;
    std::optional<pf::Error> error;  // set when recognition could not run
};

// Runs the request on the image synchronously on the calling thread.
// Language data is looked up in TESSDATA_PREFIX, then the system's tessdata.
TextRecognitionResult performTextRecognition(const pf::Image& image, const TextRecognitionRequest& request = {});

}  // namespace pf::vision
