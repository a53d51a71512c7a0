/*
 * Wraps a poppler document behind page numbers that start at 1 and an explicit lock state. A file
 * that loads may still be locked, and until unlockWithPassword succeeds it reports no pages and
 * hands none out.
 */
#include "Modules/Scan/Import/DXPDFDocument.h"

#include <poppler-document.h>
#include <poppler-page.h>

DXPDFDocument::DXPDFDocument(std::unique_ptr<poppler::document> document) : document_(std::move(document)) {}
// Defaulted here, where poppler-document.h is included, because unique_ptr needs the complete type
// to delete it.
DXPDFDocument::~DXPDFDocument() = default;

std::shared_ptr<DXPDFDocument> DXPDFDocument::open(const std::filesystem::path& path) {
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.string(), "", ""));
    if (!document) return nullptr;
    return std::shared_ptr<DXPDFDocument>(new DXPDFDocument(std::move(document)));
}

bool DXPDFDocument::isEncrypted() const { return document_->is_encrypted(); }

bool DXPDFDocument::isLocked() const { return document_->is_locked(); }

bool DXPDFDocument::unlockWithPassword(const std::string& password) {
    if (!document_->is_locked()) return true;
    // unlock()'s own answer is not to be trusted; the lock state is.
    document_->unlock(password, password);
    return !document_->is_locked();
}

int DXPDFDocument::pageCount() const { return document_->is_locked() ? 0 : document_->pages(); }

std::unique_ptr<poppler::page> DXPDFDocument::page(int pageNumber) const {
    // With three pages, numbers 1 to 3 pass and page 3 becomes poppler's index 2.
    if (document_->is_locked() || pageNumber < 1 || pageNumber > document_->pages()) return nullptr;
    return std::unique_ptr<poppler::page>(document_->create_page(pageNumber - 1));
}

std::optional<std::pair<double, double>> DXPDFDocument::pageSize(int pageNumber) const {
    auto drawing = drawingLock();
    auto p = page(pageNumber);
    if (!p) return std::nullopt;
    const poppler::rectf box = p->page_rect(poppler::crop_box);
    // The sides are swapped for a page turned sideways: a 200 by 300 box marked landscape is
    // reported as 300 by 200.
    const bool turned = p->orientation() == poppler::page::landscape || p->orientation() == poppler::page::seascape;
    return turned ? std::make_pair(box.height(), box.width()) : std::make_pair(box.width(), box.height());
}
