#pragma once
// A photo of a handwritten note for the greeting-card tests.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <random>

namespace scantest {

// A handwritten note filling the frame: paper of an uneven tone with lines
// of dark, slanted words in random places and thicknesses.
inline cv::Mat handwrittenNote(int width, int height, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> tone(205, 245), jitter(-8, 8), thick(2, 4);
    int paper = tone(rng);
    cv::Mat m(height, width, CV_8UC4, cv::Scalar(paper - 6, paper, paper + 4, 255));
    // Shading from one side, as a lamp gives.
    for (int x = 0; x < width; ++x)
        cv::line(m, {x, 0}, {x, height - 1}, cv::Scalar(paper - 6, paper, paper + 4, 255) * (0.85 + 0.15 * x / width), 1);
    const char* words[] = {"Happy", "birthday", "dear", "friend", "with", "love", "and", "wishes", "for", "you"};
    int lineGap = std::max(30, height / 14);
    for (int y = lineGap; y < height; y += lineGap)
        for (int x = 10; x < width - 40;) {
            const char* w = words[rng() % 10];
            double scale = height / 900.0 * (0.9 + (rng() % 5) / 10.0);
            cv::putText(m, w, {x, y + jitter(rng)}, cv::FONT_HERSHEY_SCRIPT_SIMPLEX, scale,
                        cv::Scalar(90 + jitter(rng), 30, 20, 255), thick(rng), cv::LINE_AA);
            x += int(cv::getTextSize(w, cv::FONT_HERSHEY_SCRIPT_SIMPLEX, scale, 3, nullptr).width) + 25;
        }
    return m;
}

}  // namespace scantest
