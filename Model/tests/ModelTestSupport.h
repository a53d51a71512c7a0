#pragma once
// Helpers of the document store tests: images, notification recording and
// driving the main run loop until queued work has landed.

#include "Model/DXImageFolderGlobalQueue.h"
#include "Model/DXImageFolderSearchMetaObj.h"
#include "Model/DXPageTextIndexer.h"
#include "Modules/OCR/Engine/DXOcrTextSectionDao.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Image.h"

#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace modeltest {

inline pf::ImagePtr solidImage(int width, int height, cv::Scalar bgra = {40, 120, 200, 255}) {
    return pf::Image::fromMat(cv::Mat(height, width, CV_8UC4, bgra));
}

// Black text on white, large enough for the recogniser.
inline pf::ImagePtr textImage(const std::string& text) {
    cv::Mat m(200, 1000, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    cv::putText(m, text, {30, 120}, cv::FONT_HERSHEY_SIMPLEX, 2.0, cv::Scalar(0, 0, 0, 255), 4, cv::LINE_AA);
    return pf::Image::fromMat(m);
}

// Runs the main loop until the document queue, the page-text indexer, the
// index and OCR queues and
// the main queue have nothing left.
inline void settle() {
    for (int round = 0; round < 4; ++round) {
        pf::RunLoop::main().runUntilIdle();
        DXImageFolderGlobalQueue::waitUntilAllOperationsAreFinished();
        DXPageTextIndexer::shared().waitUntilIdle();
        DXImageFolderSearchMetaObj::shared().waitForPendingAccesses();
        DXOcrTextSectionDao::waitForPendingAccesses();
        pf::RunLoop::main().runUntilIdle();
    }
}

// The limit is real time and only bounds a hang: a loaded machine (the whole
// suite in parallel on two cores) can take many seconds over a scan's work.
inline bool runUntil(const std::function<bool()>& done, double seconds = 60) {
    return pf::RunLoop::main().runUntil(done, seconds);
}

// Records the names of the given notifications, in order.
class NotificationLog {
public:
    explicit NotificationLog(std::vector<std::string> names, const void* object = nullptr) {
        for (const auto& name : names) {
            ids_.push_back(pf::NotificationCenter::defaultCenter().addObserver(
                name, object, [this](const pf::Notification& n) {
                    std::lock_guard<std::mutex> guard(mutex_);
                    posted_.push_back(n.name);
                    objects_.push_back(n.object.get());
                }));
        }
    }
    ~NotificationLog() {
        for (auto id : ids_) pf::NotificationCenter::defaultCenter().removeObserver(id);
    }
    std::vector<std::string> names() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return posted_;
    }
    std::vector<const void*> objects() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return objects_;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        posted_.clear();
        objects_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<pf::ObserverId> ids_;
    std::vector<std::string> posted_;
    std::vector<const void*> objects_;
};

inline std::vector<std::uint8_t> fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeText(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace modeltest
