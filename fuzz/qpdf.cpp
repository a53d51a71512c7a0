// PDF files the tools lock and unlock, read through the one qpdf wrapper:
// opening with a password, counting pages and writing an unlocked copy.
// Failures answer false with a reason; an unlocked copy opens without a
// password and keeps every page.
//
// Input: the password (up to 32 characters, ended by a backslash and one
// more byte), then the PDF's bytes.

#include "Modules/Export/PDF/DXQPDFFile.h"
#include "fuzz/FuzzSandbox.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string password = input.ConsumeRandomLengthString(32);
    const auto bytes = input.ConsumeRemainingBytes<std::uint8_t>();
    const fs::path in = fwfuzz::sandboxRoot() / "in.pdf", out = fwfuzz::sandboxRoot() / "out.pdf";
    fwfuzz::writeBytes(in, bytes.data(), bytes.size());
    std::error_code ec;
    fs::remove(out, ec);

    std::string why;
    auto file = DXQPDFFile::open(in, password, &why);
    if (!file) {
        if (why.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    const int pages = file->pageCount();
    (void)file->isEncrypted();
    if (!DXQPDFFile::unlock(in, out, password, &why)) {
        if (why.empty()) std::abort();
        if (fs::exists(out, ec)) {
            std::fprintf(stderr, "a failed unlock left an output\n");
            std::abort();
        }
        return 0;
    }
    auto copy = DXQPDFFile::open(out, {}, &why);
    if (!copy || copy->isEncrypted() || copy->pageCount() != pages) {
        std::fprintf(stderr, "the unlocked copy does not open as the original: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
