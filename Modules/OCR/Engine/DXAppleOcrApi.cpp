/*
 * Turns an image into text lines through the platform's recogniser and separately answers whether
 * a language list can be served. A failed recognition is logged and looks to the caller like a
 * page without text.
 */
#include "Modules/OCR/Engine/DXAppleOcrApi.h"

#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Vision/TextRecognition.h"

DXAppleOcrApi& DXAppleOcrApi::shared() {
    static DXAppleOcrApi instance;
    return instance;
}

bool DXAppleOcrApi::supports(const std::vector<std::string>& languages) const {
    for (const auto& code : languages) {
        // With "auto" and "en" in the list and "de" as the app language, "auto" becomes "de" and
        // the whole list is refused.
        std::string resolved = code == "auto" ? DXLanguageTool::currentLanguage() : code;
        if (resolved != "en") return false;
    }
    return true;
}

std::vector<std::string> DXAppleOcrApi::recognizeTextLines(const pf::Image& image) {
    pf::vision::TextRecognitionRequest request;
    request.recognitionLevel = pf::vision::TextRecognitionLevel::Accurate;
    auto result = pf::vision::performTextRecognition(image, request);
    if (result.error) {
        pf::consoleLine("vision text error: " + result.error->localizedDescription());
        return {};
    }
    std::vector<std::string> lines;
    for (const auto& observation : result.observations) {
        auto best = observation.topCandidates(1);
        if (!best.empty() && best.front().confidence >= kConfidenceThreshold) lines.push_back(best.front().string);
    }
    return lines;
}
