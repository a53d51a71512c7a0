#pragma once
// Office and web files to PDF. Word, PowerPoint and HTML files all go through
// one converter, the office suite run headless: it lays out every one of these
// formats itself, so the app needs no second layout engine for web pages.
// The result is <Caches>/iPDF/<name>-Foliowright.pdf.

#include "Platform/Foundation/URL.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class DXFileConverter {
public:
    static constexpr const char* kOutputSuffix = "-Foliowright.pdf";
    // Default time limit of one conversion; the setting
    // "office_convert_timeout" (seconds) overrides it.
    static constexpr double kDefaultTimeLimitSeconds = 120;

    // Converts on the global queue; the completion runs on the main queue with
    // the output path, or nothing on failure (the reason is logged).
    static void convertToPDF(const pf::URL& url,
                             std::function<void(std::optional<std::string>)> completion);
    // The same work on the calling thread; `why` receives the failure reason.
    static std::optional<std::string> convertNow(const std::filesystem::path& url,
                                                 std::string* why = nullptr);
    // The converter program: the setting "office_converter" (a path), else
    // "soffice" found on PATH.
    static std::string converterProgram();
    static double timeLimitSeconds();
};
