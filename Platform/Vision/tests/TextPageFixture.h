#pragma once
// Rendered text pages for the recognition tests and benchmark: an A4 page of
// English prose (words from a fixed vocabulary, so the recogniser's language
// model helps as on real text) set in a sans face with word wrap, drawn at a
// given pixel width; and the character error rate of a recognised text
// against what was drawn.

#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/TextLayout.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace textpage {

struct TextPage {
    pf::ImagePtr image;
    std::string text;  // the drawn words, single spaces
};

inline const std::vector<std::string>& vocabulary() {
    static const std::vector<std::string> words = {
        "the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "was", "with", "be", "by", "on",
        "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had", "they",
        "you", "were", "their", "one", "all", "we", "can", "her", "has", "there", "been", "if", "more",
        "when", "will", "would", "who", "so", "no", "page", "book", "letter", "morning", "river", "garden",
        "window", "evening", "question", "number", "people", "history", "country", "between", "against",
        "under", "water", "little", "house", "world", "school", "important", "children", "together",
        "without", "through", "another", "different", "something", "yesterday", "quietly", "light",
        "paper", "office", "market", "village", "mountain", "account", "report", "summer", "winter",
        "journey", "station", "machine", "picture", "record", "season", "company", "general", "public",
        "private", "Monday", "London", "September", "during", "before", "after", "always", "never",
        "around", "behind", "second", "third", "hundred", "thousand", "1984", "2026", "42",
    };
    return words;
}

// An A4 page (595 x 842 points) widthPixels wide, text at pointSize.
inline TextPage renderTextPage(int widthPixels, double pointSize, unsigned seed) {
    const pf::Size a4{595, 842};
    const double scale = widthPixels / a4.width;
    const double margin = 56;  // about 2 cm
    std::mt19937 rng(seed);
    const auto& words = vocabulary();
    std::uniform_int_distribution<size_t> pick(0, words.size() - 1);
    pf::Font font = pf::Font::systemFont(pointSize);
    pf::TextStyle style;
    style.font = font;
    style.numberOfLines = 0;
    style.lineBreakMode = pf::LineBreakMode::WordWrap;
    style.alignment = pf::TextAlignment::Left;
    const double width = a4.width - 2 * margin, height = a4.height - 2 * margin;
    // Add words while the text still fits the page's text block.
    std::string text;
    std::string candidate;
    for (int guard = 0; guard < 5000; ++guard) {
        std::string word = words[pick(rng)];
        candidate = text.empty() ? word : text + " " + word;
        if (guard % 16 == 0) {
            auto metrics = pf::measureText(pf::AttributedString(candidate), style, width);
            if (metrics.size.height > height - 2 * font.lineHeight()) break;
        }
        text = candidate;
    }
    pf::GraphicsContext ctx(a4, scale, true);
    ctx.fillRect({0, 0, a4.width, a4.height}, pf::Color::white());
    auto metrics = pf::measureText(pf::AttributedString(text), style, width);
    pf::drawText(ctx, pf::AttributedString(text), style, {margin, margin, width, metrics.size.height});
    return {ctx.makeImage(), text};
}

// The page as a phone photo shows it: slightly out of focus, with sensor
// noise and light falling off towards one corner.
inline pf::ImagePtr photographed(const pf::Image& page, unsigned seed) {
    cv::Mat m = page.mat().clone(), blurred;
    const double sigma = std::max(0.6, m.cols / 2500.0);
    cv::GaussianBlur(m, blurred, cv::Size(0, 0), sigma);
    cv::Mat shading(m.size(), CV_32F);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            shading.at<float>(y, x) = float(1.0 - 0.3 * (double(x) / m.cols + double(y) / m.rows) / 2);
    cv::Mat lit;
    blurred.convertTo(lit, CV_32FC4);
    std::vector<cv::Mat> channels;
    cv::split(lit, channels);
    for (int c = 0; c < 3; ++c) channels[size_t(c)] = channels[size_t(c)].mul(shading);
    cv::merge(channels, lit);
    cv::Mat noise(m.size(), CV_32FC4);
    cv::setRNGSeed(int(seed));
    cv::randn(noise, cv::Scalar(0, 0, 0, 0), cv::Scalar(8, 8, 8, 0));
    lit += noise;
    lit.convertTo(m, CV_8UC4);
    return pf::Image::fromMat(m);
}

// Whitespace runs become one space; ends trimmed.
inline std::string normalisedSpaces(const std::string& s) {
    std::istringstream in(s);
    std::string word, out;
    while (in >> word) out += (out.empty() ? "" : " ") + word;
    return out;
}

// Edit distance between recognised and truth (spaces normalised) over the
// truth's length.
inline double characterErrorRate(const std::string& recognised, const std::string& truth) {
    const std::string a = normalisedSpaces(recognised), b = normalisedSpaces(truth);
    std::vector<size_t> previous(b.size() + 1), current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(previous, current);
    }
    return b.empty() ? (a.empty() ? 0.0 : 1.0) : double(previous[b.size()]) / double(b.size());
}

}  // namespace textpage
