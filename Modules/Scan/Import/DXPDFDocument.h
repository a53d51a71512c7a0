#pragma once
// An opened PDF file (poppler), kept behind one owner. A document opened
// with a wrong or missing password is "locked": poppler must not be asked
// for its pages then, so every page call checks isLocked() first.

#include <filesystem>
#include <memory>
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

private:
    explicit DXPDFDocument(std::unique_ptr<poppler::document> document);
    std::unique_ptr<poppler::document> document_;
};
