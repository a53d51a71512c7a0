#pragma once
// On-device text recognition on Tesseract: the recogniser's text lines, each
// with its candidates (best first) and their confidences in 0..1.

#include "Platform/Foundation/Error.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"

#include <opencv2/core.hpp>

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
    // Recognise at the resolution the recogniser needs (letters about
    // kRecognitionTextHeight pixels high) rather than at the image's own, which
    // for a 12 MP photo of a page is several times the work for no gain.
    // Off recognises the image as it is.
    bool atNeededResolution = true;
};

// The letter height (as measuredTextHeight gives it) at which the
// recogniser reads as well as at any larger size; larger text is shrunk
// towards it. Clean rendered text still reads without error at half of it
// and starts to fail at about a third.
constexpr double kRecognitionTextHeight = 20;

// The median height in pixels of the page's letters (ink darker than its
// surroundings, joined), or 0 when the page shows too few to tell.
double measuredTextHeight(const cv::Mat& grey);

// The factor (at most 1) by which an upright grey page is shrunk before
// recognition: from the median height of its words, so that they come out
// about kRecognitionTextHeight high. 1 when no text size can be measured.
double recognitionScale(const cv::Mat& grey);

struct TextRecognitionResult {
    std::vector<RecognizedTextObservation> observations;
    std::optional<pf::Error> error;  // set when recognition could not run
};

// Runs the request on the image synchronously on the calling thread. Each
// thread creates its recogniser once (per language set) and reuses it.
// Language data is looked up in TESSDATA_PREFIX, then the system's tessdata.
// Boxes are in the image's upright pixels whatever scale recognition ran at.
TextRecognitionResult performTextRecognition(const pf::Image& image, const TextRecognitionRequest& request = {});

}  // namespace pf::vision
