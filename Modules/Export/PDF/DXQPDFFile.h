#pragma once
// One PDF file opened with qpdf: the app's single wrapper around the qpdf
// library (encrypting, decrypting, counting and structurally checking pages).
// qpdf reports failures by exceptions; every operation here catches them and
// answers false or nothing, with the reason in `lastError()`.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QPDF;

class DXQPDFFile {
public:
    // Opens `path`; a password is tried as user and owner password. Nothing
    // when the file is missing, damaged or the password is wrong.
    static std::optional<DXQPDFFile> open(const std::filesystem::path& path,
                                          const std::string& password = {},
                                          std::string* why = nullptr);
    DXQPDFFile(DXQPDFFile&&) noexcept;
    DXQPDFFile& operator=(DXQPDFFile&&) noexcept;
    ~DXQPDFFile();

    int pageCount() const;
    bool isEncrypted() const;

    // Writes the file to `out` (atomically: a partial file then a rename),
    // locked with AES-256 where `password` is both the user and the owner
    // password, or with no encryption at all when `password` is nothing.
    bool write(const std::filesystem::path& out, const std::optional<std::string>& password);

    const std::string& lastError() const { return error_; }

    // Convenience: copies `in` to `out` locked with `password` (AES-256).
    static bool lock(const std::filesystem::path& in, const std::filesystem::path& out,
                     const std::string& password, std::string* why = nullptr);
    // Copies a locked `in` to `out` without encryption.
    static bool unlock(const std::filesystem::path& in, const std::filesystem::path& out,
                       const std::string& password, std::string* why = nullptr);

private:
    DXQPDFFile();
    std::unique_ptr<QPDF> qpdf_;
    std::string error_;
};
