#pragma once
// QR codes in bitmaps: every code of one picture with its text and finder
// points, and a code drawn for a text.

#include "Platform/Graphics/Image.h"

#include <optional>
#include <string>
#include <vector>

struct DXScanQRCodeResult {
    std::string text;
    std::vector<pf::Point> points;  // pixels of the decoded bitmap
};

class DXScanQRCodeReader {
public:
    DXScanQRCodeReader() = delete;
    // Every QR code found, in the reader's order; nothing (with `error`
    // saying why) when none is found or the bitmap cannot be read.
    static std::optional<std::vector<DXScanQRCodeResult>> decodeAll(const pf::ImagePtr& image, std::string& error);
    // A black-and-white code of `side` × `side` pixels; none when the text
    // cannot be encoded.
    static pf::ImagePtr encode(const std::string& text, int side = 540);
};
