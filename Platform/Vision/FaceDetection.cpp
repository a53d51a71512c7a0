/*
 * Finds faces by reducing the bitmap to an evened-out grey image, running one process-wide
 * classifier over it and turning the boxes into fractions with y pointing up. The classifier is
 * loaded on the first call with a usable bitmap. Failures, including exceptions thrown by OpenCV
 * during the search, come back as an Error value.
 */
#include "Platform/Vision/FaceDetection.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>

namespace pf {

namespace {

constexpr const char* kErrorDomain = "com.apple.Vision";
// Where opencv-data installs its cascades.
const char* const kCascadeFolders[] = {"/usr/share/opencv4/haarcascades", "/usr/local/share/opencv4/haarcascades",
                                       "/usr/share/opencv/haarcascades"};

// The cascade, loaded once; a classifier is not safe to share between
// threads while it runs, so detection holds the lock.
struct Cascade {
    std::mutex lock;
    cv::CascadeClassifier classifier;
    bool loaded = false;
};

// The outcome of the first call is final: if no folder yields a cascade, loaded stays false and
// later calls do not look again.
Cascade& cascade() {
    static Cascade c;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* folder : kCascadeFolders) {
            std::filesystem::path p = std::filesystem::path(folder) / kFaceCascadeFile;
            std::error_code ec;
            // The error code keeps a missing folder from throwing. A file that is there but does
            // not load also moves the search on to the next folder.
            if (std::filesystem::is_regular_file(p, ec) && c.classifier.load(p.string())) {
                c.loaded = true;
                break;
            }
        }
    });
    return c;
}

}  // namespace

std::variant<std::vector<Rect>, Error> detectFaceRectangles(const cv::Mat& bitmap) {
    if (bitmap.empty() || bitmap.depth() != CV_8U || (bitmap.channels() != 1 && bitmap.channels() != 3 && bitmap.channels() != 4))
        return Error::make(kErrorDomain, 9, "the image has no usable bitmap");
    Cascade& c = cascade();
    if (!c.loaded) return Error::make(kErrorDomain, 3, std::string("face model ") + kFaceCascadeFile + " not found");
    try {
        cv::Mat grey;
        if (bitmap.channels() == 4) cv::cvtColor(bitmap, grey, cv::COLOR_BGRA2GRAY);
        else if (bitmap.channels() == 3) cv::cvtColor(bitmap, grey, cv::COLOR_BGR2GRAY);
        else grey = bitmap;
        // Faces are searched on at most 800 pixels on the longer side.
        double k = std::min(1.0, 800.0 / std::max(grey.cols, grey.rows));
        // A 1600 by 1200 image gets k = 0.5 and is searched at 800 by 600; smaller ones are never
        // enlarged.
        cv::Mat small;
        if (k < 1) cv::resize(grey, small, cv::Size(), k, k, cv::INTER_AREA);
        else small = grey;
        cv::equalizeHist(small, small);
        std::vector<cv::Rect> found;
        {
            std::lock_guard g(c.lock);
            // The smallest face is 24 pixels in the reduced image, so at k = 0.5 it measures 48 in
            // the original.
            c.classifier.detectMultiScale(small, found, 1.1, 3, 0, cv::Size(24, 24));
        }
        std::sort(found.begin(), found.end(), [](const cv::Rect& a, const cv::Rect& b) { return a.area() > b.area(); });
        std::vector<Rect> faces;
        // Dividing by the reduced size makes k drop out. In a height of 600, a box at y 150 that
        // is 150 high gets its lower edge at 1 - 300 / 600 = 0.5.
        const double w = small.cols, h = small.rows;
        for (const auto& r : found) faces.push_back(Rect(r.x / w, 1 - (r.y + r.height) / h, r.width / w, r.height / h));
        return faces;
    } catch (const cv::Exception& e) {
        return Error::make(kErrorDomain, 9, e.what());
    }
}

}  // namespace pf
