// Stored forms of the annotation items: signatures, stamps, notes and the
// watermark, with their legacy conversions.

#include "Model/Annotation/DXImageFolderNoteItem.h"
#include "Model/Annotation/DXImageFolderSignatureItem.h"
#include "Model/Annotation/DXImageFolderStampItem.h"
#include "Model/Annotation/DXWatermarkModel.h"
#include "Model/tests/ModelTestSupport.h"
#include "Platform/Foundation/Dispatch.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The angle is stored rounded, 0.785398 as 0.7854, so the way back is checked with a tolerance.
// The frame is compared exactly because its short decimals parse to the same doubles.
TEST(DXImageFolderSignatureItem, StoredFormIsFourStrings) {
    DXImageFolderSignatureItem item("1700000000123.png");
    item.version = 1;
    item.frame = pf::Rect(0.1, 0.25, 0.5, 0.125);
    item.angle = 0.785398;
    pf::Dictionary expected{{"name", "1700000000123.png"},
                            {"frame", "{{0.1, 0.25}, {0.5, 0.125}}"},
                            {"angle", "0.7854"},
                            {"version", "1"}};
    EXPECT_EQ(item.config(), expected);
    auto back = DXImageFolderSignatureItem::fromConfig(item.config());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->frame, item.frame);
    EXPECT_EQ(back->version, 1);
    EXPECT_NEAR(back->angle, 0.7854, 1e-6);
}

TEST(DXImageFolderSignatureItem, ReadingIsLenientPerField) {
    struct Case {
        pf::Dictionary config;
        bool hasItem;
        double angle;
        std::int64_t version;
    };
    // In these cases just a missing or empty name loses the item. Other fields fall back alone: a
    // version has to be a whole number, so 1.0 reads as 0, while an angle may have trailing text,
    // so 1.5rad reads as 1.5.
    const Case cases[] = {
        {{{"name", ""}}, false, 0, 0},
        {{{"frame", "{{1, 2}, {3, 4}}"}}, false, 0, 0},
        {{{"name", "a.png"}, {"angle", "abc"}}, true, 0, 0},
        {{{"name", "a.png"}, {"version", "1.0"}}, true, 0, 0},
        {{{"name", "a.png"}, {"version", "-2"}, {"angle", "1.5rad"}}, true, 1.5, -2},
        {{{"name", "a.png"}}, true, 0, 0},
    };
    for (const auto& c : cases) {
        auto item = DXImageFolderSignatureItem::fromConfig(c.config);
        ASSERT_EQ(static_cast<bool>(item), c.hasItem);
        if (!item) continue;
        EXPECT_DOUBLE_EQ(item->angle, c.angle);
        EXPECT_EQ(item->version, c.version);
    }
    auto odd = DXImageFolderSignatureItem::fromConfig({{"name", "b.png"}, {"frame", "abc"}});
    EXPECT_EQ(odd->frame, pf::Rect());
}

// Both items share a name and so a key; b comes second, and its version 1 replaces the 0 of a.
// Signatures that must both survive need different names.
TEST(DXImageFolderSignatureItem, ConfigFromArrayKeysByNameAndTheLaterWins) {
    auto a = std::make_shared<DXImageFolderSignatureItem>("1.png");
    auto b = std::make_shared<DXImageFolderSignatureItem>("1.png");
    b->version = 1;
    auto dict = DXImageFolderSignatureItem::configFromArray({a, b});
    ASSERT_EQ(dict.size(), 1u);
    EXPECT_EQ(dict["1.png"]["version"], pf::Value("1"));
    EXPECT_TRUE(DXImageFolderSignatureItem::configFromArray({}).empty());
}

TEST(DXImageFolderSignatureItem, LegacyFrameMovesByTwelvePointsThenNormalises) {
    DXImageFolderSignatureItem item("s.png");
    item.frame = pf::Rect(112, 212, 50, 100);
    // Only the origin is shifted by 12: (112 - 12) / 200 and (212 - 12) / 400 are both 0.5. The
    // size is just divided, 50 / 200 and 100 / 400, giving 0.25.
    item.correctForOldVersionItemWithImageSize({200, 400});
    EXPECT_EQ(item.version, 1);
    EXPECT_EQ(item.frame, pf::Rect(0.5, 0.5, 0.25, 0.25));
}

TEST(DXImageFolderStampItem, DecodingKeepsEveryWellFormedStamp) {
    // A stamp needs a name and a numeric angle, but not a frame or visionCode. 2.png has no frame,
    // and 4.png has the number 7 as frame and 1.5 as visionCode; both stay, with a zero rectangle
    // and code 0.
    auto items = DXImageFolderStampItem::arrayFromConfig(std::string(
        R"([{"name":"1.png","frame":"{{0.1, 0.2}, {0.3, 0.4}}","angle":0.5,"visionCode":1},)"
        R"({"frame":"{{0, 0}, {1, 1}}","angle":0},)"
        R"({"name":"2.png","angle":1},)"
        R"({"name":"3.png","angle":"x"},)"
        R"({"name":"4.png","angle":2,"visionCode":1.5,"frame":7}])"));
    // The element without "name" and the one with a text angle drop out
    // alone; the rest survive.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->name, "1.png");
    EXPECT_EQ(items[0]->frame, pf::Rect(0.1, 0.2, 0.3, 0.4));
    EXPECT_EQ(items[0]->visionCode, 1);
    EXPECT_EQ(items[1]->name, "2.png");
    EXPECT_EQ(items[1]->frame, pf::Rect());
    EXPECT_EQ(items[2]->visionCode, 0);
    EXPECT_EQ(items[2]->frame, pf::Rect());
    for (auto text : {std::optional<std::string>(), std::optional<std::string>("not json"),
                      std::optional<std::string>("{}")})
        EXPECT_TRUE(DXImageFolderStampItem::arrayFromConfig(text).empty());
}

TEST(DXImageFolderStampItem, EncodesTheFourKeysAndConvertsLegacyFramesOnce) {
    auto item = std::make_shared<DXImageFolderStampItem>();
    item->name = "9.png";
    item->frame = pf::Rect(10, 20, 30, 40);
    item->angle = 0.25;
    auto json = nlohmann::json::parse(DXImageFolderStampItem::configFromArray({item}));
    ASSERT_TRUE(json.is_array());
    EXPECT_EQ(json[0]["name"], "9.png");
    EXPECT_EQ(json[0]["frame"], "{{10, 20}, {30, 40}}");
    EXPECT_EQ(json[0]["angle"], 0.25);
    EXPECT_EQ(json[0]["visionCode"], 0);

    // The frame goes straight to fractions with no 12-point shift: 10 / 100, 20 / 200, 30 / 100
    // and 40 / 200. The second call must refuse, since dividing again would shrink the stamp to
    // almost nothing.
    EXPECT_TRUE(item->correctForOldVersionItemWithImageSize({100, 200}));
    EXPECT_EQ(item->frame, pf::Rect(0.1, 0.1, 0.3, 0.2));
    EXPECT_FALSE(item->correctForOldVersionItemWithImageSize({100, 200}));
    EXPECT_EQ(item->frame, pf::Rect(0.1, 0.1, 0.3, 0.2));
}

TEST(DXImageFolderStampItem, SaveImageRenamesAndWritesInTheBackground) {
    fwtest::TempSandbox sandbox;
    std::string folder = (sandbox.root() / "stamps").string();
    DXImageFolderStampItem tiny;
    tiny.name = "old.png";
    // At scale 2 one pixel is half a point wide. Such an image gives the stamp no new name, so the
    // old one still stands.
    tiny.saveImage(pf::Image::fromMat(cv::Mat(100, 1, CV_8UC4, cv::Scalar::all(0)), 2.0), folder);  // 0.5 × 50 points
    EXPECT_EQ(tiny.name, "old.png");

    DXImageFolderStampItem a, b;
    a.saveImage(modeltest::solidImage(8, 8), folder);
    b.saveImage(modeltest::solidImage(8, 8), folder);
    // The names are compared before any waiting, so saveImage has to set them before it returns,
    // even though the files are written later.
    EXPECT_NE(a.name, b.name);  // made in one millisecond, still two files
    EXPECT_TRUE(a.name.ends_with(".png"));
    pf::Semaphore done(0);
    // The callback runs after the image tasks queued so far, so waiting for its signal makes the
    // file checks reliable. done is captured by reference, and the wait keeps it alive until the
    // callback has signalled.
    DXImageFolderStampItem::afterPendingImageTasks([&] { done.signal(); });
    done.wait();
    EXPECT_TRUE(fs::exists(folder + "/" + a.name));
    EXPECT_TRUE(fs::exists(folder + "/" + b.name));
    a.removeImage(folder);
    DXImageFolderStampItem::afterPendingImageTasks([&] { done.signal(); });
    done.wait();
    EXPECT_FALSE(fs::exists(folder + "/" + a.name));
}

TEST(DXImageFolderNoteItem, StoredFormUsesTheStoredKeyNames) {
    auto note = std::make_shared<DXImageFolderNoteItem>();
    note->note = "Paid";
    note->colorValue = 0xFF0000;
    note->opacity = 0.2f;
    note->versionCode = 1;
    auto json = nlohmann::json::parse(DXImageFolderNoteItem::configFromArray(std::vector{note}));
    const auto& o = json.at(0);
    for (const char* key : {"note", "opacity", "color", "transformScale", "transfromAngle", "originalFrame", "fontSize",
                            "versionCode"})
        EXPECT_TRUE(o.contains(key)) << key;
    // transfromAngle is the key in stored data, so changing its spelling would make existing notes
    // unreadable.
    EXPECT_FALSE(o.contains("transformAngle"));
    // opacity is a float, and 0.2f widened to double is about 0.200000003. Matching 0.2 exactly
    // means the encoder has to write the short decimal.
    EXPECT_EQ(o["opacity"].get<double>(), 0.2);
    EXPECT_EQ(o["color"], 0xFF0000);
    EXPECT_EQ(o["originalFrame"], "{{0, 0}, {280, 50}}");
    EXPECT_EQ(o["fontSize"], 22.0);

    // An empty list and no list stay distinct in storage, as [] and the empty string. A NaN, which
    // JSON cannot hold, also gives the empty string.
    EXPECT_EQ(DXImageFolderNoteItem::configFromArray(std::vector<DXImageFolderNoteItemPtr>{}), "[]");
    EXPECT_EQ(DXImageFolderNoteItem::configFromArray(std::nullopt), "");
    note->fontSize = std::nan("");
    EXPECT_EQ(DXImageFolderNoteItem::configFromArray(std::vector{note}), "");
}

TEST(DXImageFolderNoteItem, DecodingSkipsOnlyBrokenNotes) {
    auto notes = DXImageFolderNoteItem::arrayFromConfig(std::string(
        R"([{"note":"a","opacity":1,"color":255,"transformScale":1,"transfromAngle":0,"fontSize":0.05},)"
        R"({"note":"b","opacity":1,"color":255,"transformScale":1,"transformAngle":0,"fontSize":0.05},)"
        R"({"note":"c","opacity":0.5,"color":1,"transformScale":2,"transfromAngle":0.1,"fontSize":0.05,)"
        R"("originalFrame":"abc","versionCode":1}])"));
    ASSERT_EQ(notes.size(), 2u);  // "transformAngle" instead of "transfromAngle" fails that note only
    EXPECT_EQ(notes[0]->note, "a");
    // A note without originalFrame keeps the default 280 × 50, while one with unreadable text,
    // like c, gets the zero rectangle.
    EXPECT_EQ(notes[0]->originalFrame, pf::Rect(0, 0, 280, 50));
    EXPECT_EQ(notes[0]->versionCode, 0);
    EXPECT_EQ(notes[1]->note, "c");
    EXPECT_EQ(notes[1]->originalFrame, pf::Rect());
    EXPECT_FLOAT_EQ(notes[1]->opacity, 0.5f);
    EXPECT_EQ(notes[1]->versionCode, 1);
}

TEST(DXImageFolderNoteItem, LegacyConversionAndScaledCopies) {
    DXImageFolderNoteItem note;
    note.originalFrame = pf::Rect(40, 80, 200, 40);
    note.fontSize = 20;
    // x and width are divided by 400, y and height by 800. The font size follows the width: 20 /
    // 400 = 0.05.
    EXPECT_TRUE(note.correctForOldVersionItemWithImageSize({400, 800}));
    EXPECT_EQ(note.originalFrame, pf::Rect(0.1, 0.1, 0.5, 0.05));
    EXPECT_DOUBLE_EQ(note.fontSize, 0.05);
    EXPECT_FALSE(note.correctForOldVersionItemWithImageSize({400, 800}));

    note.transformScale = -2;
    // scaledCopy multiplies by the view size, so 0.05 × 400 gives back a font size of 20, and
    // unscaledCopy reverses it.
    auto view = note.scaledCopy(400, 800);
    EXPECT_EQ(view->transformScale, 2);
    EXPECT_EQ(note.transformScale, 2);  // the source is made positive too
    EXPECT_EQ(view->originalFrame, pf::Rect(40, 80, 200, 40));
    EXPECT_DOUBLE_EQ(view->fontSize, 20);
    auto back = view->unscaledCopy(400, 800);
    EXPECT_EQ(back->originalFrame, note.originalFrame);
    EXPECT_DOUBLE_EQ(back->fontSize, note.fontSize);
    EXPECT_EQ(back->versionCode, 1);
}

TEST(DXWatermarkModel, StoresSixKeysAndReadsWithDefaults) {
    DXWatermarkModel model;
    model.text = "CONFIDENTIAL";
    model.index = 2;
    std::string text = model.jsonString();
    EXPECT_NE(text.find('\n'), std::string::npos);  // pretty-printed
    auto json = nlohmann::json::parse(text);
    EXPECT_EQ(json.size(), 6u);
    EXPECT_EQ(json["text"], "CONFIDENTIAL");
    EXPECT_EQ(json["index"], 2);
    EXPECT_EQ(json["standardFontSize"], 14);
    // The text colour is not among the stored keys, so a model read back has it from its default.
    EXPECT_FALSE(json.contains("standardTextColor"));

    // Text that is not a JSON object gives null, but an empty object is a valid watermark made of
    // defaults.
    EXPECT_FALSE(DXWatermarkModel::fromJSONString(""));
    EXPECT_FALSE(DXWatermarkModel::fromJSONString("[1]"));
    auto empty = DXWatermarkModel::fromJSONString("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text, "");
    EXPECT_EQ(empty->opacity, 0.2);
    EXPECT_EQ(empty->sizeScale, 3.0);
    EXPECT_EQ(empty->verSpace, 60);
    EXPECT_EQ(empty->standardTextColor, "fill_absolute_black_3");
    // A field of the wrong kind takes its default without spoiling the others. For index a whole
    // value is what counts: 1.5 falls back to 0, but 3.0 reads as 3.
    auto odd = DXWatermarkModel::fromJSONString(R"({"index":1.5,"opacity":"x","text":"T","sizeScale":2})");
    EXPECT_EQ(odd->index, 0);
    EXPECT_EQ(odd->opacity, 0.2);
    EXPECT_EQ(odd->sizeScale, 2);
    EXPECT_EQ(DXWatermarkModel::fromJSONString(R"({"index":3.0})")->index, 3);
    auto round = DXWatermarkModel::fromJSONString(text);
    EXPECT_EQ(round->text, "CONFIDENTIAL");
    EXPECT_EQ(round->index, 2);
}

}  // namespace
