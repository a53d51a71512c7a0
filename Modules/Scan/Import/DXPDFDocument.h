#pragma once
// An opened PDF file (poppler), kept behind one owner. A document opened
// with a wrong or missing password is "locked": poppler must not be asked
// for its pages then, so every page call checks isLocked() first.
// Poppler's document is not safe to draw from two threads at once: a caller
// that draws pages holds drawingLock() while it does.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <string>

namespace poppler {
class document;
class page;
}  // namespace poppler

class DXPDFDocument {
public:
    // Opened with the empty password; none when the file is no PDF.
    static std::shared_ptr<DXPDFDocument> open(const std::filesystem::path& path);
    ~DXPDFDocument();
    DXPDFDocument(const DXPDFDocument&) = delete;
    DXPDFDocument& operator=(const DXPDFDocument&) = delete;

    bool isEncrypted() const;
    bool isLocked() const;
    // True when the password unlocked the document (it is then unlocked).
    bool unlockWithPassword(const std::string& password);
    // 0 while locked.
    int pageCount() const;
    // Page 1 … pageCount(); none while locked or out of range.
    std::unique_ptr<poppler::page> page(int pageNumber) const;
    // The page's shown size in points (its crop box, turned as the page's
    // rotation says); none while locked or out of range.
    std::optional<std::pair<double, double>> pageSize(int pageNumber) const;
    std::unique_lock<std::mutex> drawingLock() const { return std::unique_lock<std::mutex>(drawing_); }

private:
    explicit DXPDFDocument(std::unique_ptr<poppler::document> document);
    std::unique_ptr<poppler::document> document_;
    mutable std::mutex drawing_;
};
