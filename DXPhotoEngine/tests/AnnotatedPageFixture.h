/*
 * Builds an in-memory page record from four corner points and writes the image file that its stamp
 * refers to. Strokes, note and stamp are each created as model objects, encoded by their own
 * class's configFromArray and stored on the record. The record carries only the stamp's name, so a
 * test that needs the picture must also call the writer with the target document.
 */
#pragma once
// A fully annotated page record for render tests and benchmarks: filter 5,
// a watermark, two strokes, a note and a turned stamp, in the page's
// normalised space, and the stamp picture it names.

#include "Model/Annotation/DXImageFolderNoteItem.h"
#include "Model/Annotation/DXImageFolderStampItem.h"
#include "Model/Annotation/DXWatermarkModel.h"
#include "Model/DXImageFolderAgg.h"
#include "Model/DXImageFolderImageInfoObj.h"
#include "Model/Stroke/DXHandwriteContextData.h"
#include "Platform/Graphics/Image.h"

#include <opencv2/core.hpp>

#include <filesystem>
#include <memory>
#include <vector>

namespace enginetest {

// Shared by the record and the writer; a different name in either place would leave the stamp
// pointing at a file that was not written.
inline constexpr const char* kAnnotatedStampName = "stamp.png";

inline std::shared_ptr<DXImageFolderImageInfoObj> annotatedPageRecord(pf::Point topLeft, pf::Point topRight,
                                                                       pf::Point bottomLeft, pf::Point bottomRight) {
    auto info = std::make_shared<DXImageFolderImageInfoObj>();
    info->setTopLeft(topLeft);
    info->setTopRight(topRight);
    info->setBottomLeft(bottomLeft);
    info->setBottomRight(bottomRight);
    info->setFilterType(5);
    DXWatermarkModel watermark;
    watermark.text = "CONFIDENTIAL";
    // A font size as a fraction of a width of 375, about 0.037, so it scales with the page.
    watermark.standardFontSize = 14.0 / 375;
    info->setWatermarkInfo(watermark.jsonString());
    std::vector<DXHandwriteContextDataPtr> strokes;
    for (double y : {0.3, 0.6}) {
        auto s = std::make_shared<DXHandwriteContextData>();
        s->visionCode = 1;
        s->lineWidth = 0.004;
        s->setLineColor(0.1, 0.2, 0.9, 1);
        // For y = 0.3 the quadratic control point lies at 0.2 and the cubic ones at 0.4 and 0.2,
        // so the stroke waves around its line.
        s->path = DXPathCommand::encodeList({{DXPathCommand::moveTo, {0.1, y}, {}},
                                             {DXPathCommand::quadCurveTo, {0.5, y}, {{0.3, y - 0.1}}},
                                             {DXPathCommand::curveTo, {0.9, y}, {{0.6, y + 0.1}, {0.8, y - 0.1}}}});
        strokes.push_back(s);
    }
    info->setBrushes(DXHandwriteContextData::configFromArray(strokes));
    auto note = std::make_shared<DXImageFolderNoteItem>();
    note->versionCode = 1;
    note->note = "Checked and signed";
    note->colorValue = 0xCC2200;
    note->fontSize = 0.03;
    note->originalFrame = {0.1, 0.8, 0.5, 0.1};
    info->setNotes(DXImageFolderNoteItem::configFromArray(std::vector<DXImageFolderNoteItemPtr>{note}));
    auto stamp = std::make_shared<DXImageFolderStampItem>();
    stamp->name = kAnnotatedStampName;
    stamp->frame = {0.65, 0.7, 0.2, 0.15};
    stamp->angle = 0.3;
    stamp->visionCode = 1;
    info->setStamps(DXImageFolderStampItem::configFromArray({stamp}));
    return info;
}

// Writes the stamp picture (BGRA) the record names into the document.
inline bool writeAnnotatedStamp(const DXImageFolderAgg& doc, const cv::Mat& bgra) {
    // An existing folder is accepted here, but a failure to create it throws instead of returning
    // false.
    std::filesystem::create_directories(doc.stampsFolderPath());
    return std::make_shared<const pf::Image>(bgra, 1.0, pf::ImageOrientation::Up)
        ->writePNG(doc.stampsFolderPath() + "/" + kAnnotatedStampName);
}

}  // namespace enginetest
