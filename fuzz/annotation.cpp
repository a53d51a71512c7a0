// Annotation JSON of a page record: strokes, notes, stamps and the
// watermark, read from the text a record holds. The first byte picks the
// reader.

#include "Model/Annotation/DXImageFolderNoteItem.h"
#include "Model/Annotation/DXImageFolderStampItem.h"
#include "Model/Annotation/DXWatermarkModel.h"
#include "Model/Stroke/DXHandwriteContextData.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 5) {
    case 0: {
        auto notes = DXImageFolderNoteItem::arrayFromConfig(text);
        (void)DXImageFolderNoteItem::configFromArray(notes);
        break;
    }
    case 1: {
        auto stamps = DXImageFolderStampItem::arrayFromConfig(text);
        (void)DXImageFolderStampItem::configFromArray(stamps);
        break;
    }
    case 2: {
        auto strokes = DXHandwriteContextData::arrayFromConfig(text);
        (void)DXHandwriteContextData::configFromArray(strokes);
        break;
    }
    case 3:
        (void)DXPathCommand::replay(text, pf::Size{300, 400});
        (void)DXPathCommand::normalizeConfig(text, pf::Size{300, 400});
        break;
    case 4:
        (void)DXWatermarkModel::fromJSONString(text);
        break;
    }
    return 0;
}
