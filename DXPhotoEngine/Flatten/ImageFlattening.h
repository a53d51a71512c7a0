#pragma once
// Page flattening on the app's images: a photographed page whose paper is
// curved (an open book, a bent sheet) is straightened from its text lines.
// All three run synchronously on the calling thread and touch nothing but
// the console. The image's pixels are used as stored (its orientation flag
// is not applied); results are orientation up, scale 1.

#include "Platform/Graphics/Image.h"

#include <string>

// The flattened page at the receiver's pixel size, opaque; nullptr when the
// page cannot be flattened (no text lines, no pose, no fit), and then
// failure (when given) says why.
pf::ImagePtr pageDewarp(const pf::Image& image, std::string* failure = nullptr);
// Diagnostic: the text mask of the working image with the sampled span
// points drawn on it.
pf::ImagePtr pageTextLine(const pf::Image& image);
// Diagnostic: the receiver straightened directly between its span lines,
// without a page model.
pf::ImagePtr pageDisortion(const pf::Image& image);
