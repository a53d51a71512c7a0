/*
 * Opens, counts, encrypts and decrypts PDF files by way of qpdf. Locking and unlocking are the
 * same two steps, open and then write, and differ in which of them gets the password. Writing goes
 * to a neighbouring partial file that is renamed on success, so a failed write leaves an existing
 * target as it was.
 */
#include "Modules/Export/PDF/DXQPDFFile.h"

#include "Platform/Foundation/FileUtil.h"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <system_error>

namespace fs = std::filesystem;

// The special members are defined here because the header only forward-declares QPDF, and the
// unique_ptr needs the complete type to destroy it.
DXQPDFFile::DXQPDFFile() : qpdf_(std::make_unique<QPDF>()) {}
DXQPDFFile::DXQPDFFile(DXQPDFFile&&) noexcept = default;
DXQPDFFile& DXQPDFFile::operator=(DXQPDFFile&&) noexcept = default;
DXQPDFFile::~DXQPDFFile() = default;

std::optional<DXQPDFFile> DXQPDFFile::open(const fs::path& path, const std::string& password,
                                           std::string* why) {
    try {
        DXQPDFFile file;
        file.qpdf_->setSuppressWarnings(true);
        file.qpdf_->processFile(path.string().c_str(), password.empty() ? nullptr : password.c_str());
        // A file with a user password opens without it in qpdf only when the
        // user password is empty; anything else has thrown above.
        return file;
    } catch (const std::exception& e) {
        if (why) *why = e.what();
        return std::nullopt;
    }
}

// Zero also stands for a page tree that qpdf could not read.
int DXQPDFFile::pageCount() const {
    try {
        return static_cast<int>(QPDFPageDocumentHelper(*qpdf_).getAllPages().size());
    } catch (const std::exception&) {
        return 0;
    }
}

bool DXQPDFFile::isEncrypted() const { return qpdf_->isEncrypted(); }

bool DXQPDFFile::write(const fs::path& out, const std::optional<std::string>& password) {
    if (!pf::file::hasRoomToWrite(out)) {
        error_ = "the disk is almost full";
        return false;
    }
    const fs::path partial = out.string() + ".partial";
    // The writer keeps the name's pointer until it has written (it seeds the
    // file's identifier with it), so the text must outlive the writer.
    const std::string partialName = partial.string();
    try {
        QPDFWriter writer(*qpdf_, partialName.c_str());
        // qpdf would otherwise carry the input's encryption over to the copy, and unlocking relies
        // on it being dropped.
        writer.setPreserveEncryption(false);
        if (password) {
            // The flags after the two passwords grant every permission, and the last argument has
            // the metadata encrypted as well.
            writer.setR6EncryptionParameters(password->c_str(), password->c_str(),
                                             true, true, true, true, true, true,
                                             qpdf_r3p_full, true);
        }
        writer.write();
    } catch (const std::exception& e) {
        error_ = e.what();
        std::error_code ec;
        fs::remove(partial, ec);
        return false;
    }
    std::error_code ec;
    fs::rename(partial, out, ec);
    if (ec) {
        // The message is built before the cleanup below reuses ec.
        error_ = "cannot move the written PDF into place: " + ec.message();
        fs::remove(partial, ec);
        return false;
    }
    return true;
}

bool DXQPDFFile::lock(const fs::path& in, const fs::path& out, const std::string& password,
                      std::string* why) {
    // No password is passed, so an input that needs one to open fails here.
    auto file = open(in, {}, why);
    if (!file) return false;
    if (file->write(out, password)) return true;
    if (why) *why = file->lastError();
    return false;
}

bool DXQPDFFile::unlock(const fs::path& in, const fs::path& out, const std::string& password,
                        std::string* why) {
    auto file = open(in, password, why);
    if (!file) return false;
    if (file->write(out, std::nullopt)) return true;
    if (why) *why = file->lastError();
    return false;
}
