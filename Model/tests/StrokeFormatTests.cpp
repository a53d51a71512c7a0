// The stored stroke format: records, path commands, replay and conversion.

#include "Model/Stroke/DXHandwriteContextData.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Follows one stroke from pixels to fractions of a 400 by 600 image, then through the stored text
// and back. Horizontal values are divided by 400 and vertical ones by 600; the line width counts
// as horizontal, 17.92 / 400 = 0.0448.
TEST(DXHandwriteContextData, WorkedExampleRoundTrips) {
    auto stroke = std::make_shared<DXHandwriteContextData>();
    stroke->lineWidth = 17.92;
    stroke->lineStraitht = true;
    stroke->frame = pf::Rect(82.08, 182.08, 235.84, 35.84);
    stroke->path = DXPathCommand::encodeList({{DXPathCommand::moveTo, {100, 200}, {}}, {DXPathCommand::lineTo, {300, 200}, {}}});
    EXPECT_TRUE(stroke->correctForOldVersionItemWithImageSize({400, 600}));
    // Marks the stroke as converted, which is what stops a second division later.
    EXPECT_EQ(stroke->visionCode, 1);
    EXPECT_NEAR(stroke->lineWidth, 0.0448, 1e-12);
    EXPECT_NEAR(stroke->frame.origin.x, 0.2052, 1e-12);
    EXPECT_NEAR(stroke->frame.size.height, 0.05973333333333334, 1e-12);
    auto commands = DXPathCommand::decodeList(stroke->path);
    ASSERT_TRUE(commands);
    ASSERT_EQ(commands->size(), 2u);
    // (300, 200) becomes 300 / 400 and 200 / 600.
    EXPECT_EQ((*commands)[1].point, (pf::Point{0.75, 200.0 / 600}));

    std::string stored = DXHandwriteContextData::configFromArray(std::vector{stroke});
    auto json = nlohmann::json::parse(stored);
    // The frame is stored as two pairs, origin and size, not as four flat numbers.
    EXPECT_EQ(json[0]["frame"].size(), 2u);
    EXPECT_EQ(json[0]["lineColor"].size(), 4u);
    EXPECT_TRUE(json[0]["lineStraitht"].get<bool>());
    auto back = DXHandwriteContextData::arrayFromConfig(stored);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->path, stroke->path);
    EXPECT_EQ(back[0]->frame, stroke->frame);
    // Scaled by 1000, so the tolerance of 1e-9 allows an error of only 1e-12 in the width itself.
    EXPECT_NEAR(back[0]->lineWidth * 1000, 44.8, 1e-9);
}

TEST(DXHandwriteContextData, ListsReadWholeOrNotAtAll) {
    // An empty list and no list are written differently, "[]" and "", yet both read back as an
    // empty list.
    EXPECT_EQ(DXHandwriteContextData::configFromArray(std::vector<DXHandwriteContextDataPtr>{}), "[]");
    EXPECT_EQ(DXHandwriteContextData::configFromArray(std::nullopt), "");
    for (auto text : {std::optional<std::string>("[]"), std::optional<std::string>(""), std::optional<std::string>()})
        EXPECT_TRUE(DXHandwriteContextData::arrayFromConfig(text).empty());
    std::string good = R"({"lineWidth":1,"lineColor":[0,0,0,1],"lineStraitht":false,"path":"[]","frame":[[0,0],[1,1]]})";
    std::string noFrame = R"({"lineWidth":1,"lineColor":[0,0,0,1],"lineStraitht":false,"path":"[]"})";
    EXPECT_EQ(DXHandwriteContextData::arrayFromConfig("[" + good + "]").size(), 1u);
    // The record has no visionCode key and reads as 0, so a stroke stored without one still counts
    // as unconverted.
    EXPECT_EQ(DXHandwriteContextData::arrayFromConfig("[" + good + "]")[0]->visionCode, 0);
    // One record without a frame discards its valid neighbour too. Signature and stamp lists
    // behave differently and drop just the broken record.
    EXPECT_TRUE(DXHandwriteContextData::arrayFromConfig("[" + good + "," + noFrame + "]").empty());
}

TEST(DXPathCommand, ReplayStartsWithAMoveAndSkipsLaterMoves) {
    std::string path =
        R"([{"type":0,"point":[0,0],"controlPoints":[]},{"type":1,"point":[1,0],"controlPoints":[]},)"
        R"({"type":0,"point":[5,5],"controlPoints":[]},{"type":2,"point":[2,2],"controlPoints":[[1,1]]},)"
        R"({"type":3,"point":[3,3],"controlPoints":[[1,2],[2,1]]},{"type":4,"point":[0,0],"controlPoints":[]}])";
    auto replayed = DXPathCommand::replay(path, pf::Size{10, 20});
    // Six commands give four: the opening move, the line and the two curves. The second move and
    // the type 4 command add nothing.
    ASSERT_EQ(replayed.size(), 4u);
    EXPECT_EQ(replayed[0].type, DXPathCommand::moveTo);
    EXPECT_EQ(replayed[2].type, DXPathCommand::quadCurveTo);
    // Points and control points are both multiplied by the size, so (2, 2) becomes (20, 40) and
    // the control point (2, 1) becomes (20, 20).
    EXPECT_EQ(replayed[2].point, (pf::Point{20, 40}));
    EXPECT_EQ(replayed[3].controlPoints[1], (pf::Point{20, 20}));
    // Without an opening move there is no start point, and the whole path is dropped.
    EXPECT_TRUE(DXPathCommand::replay(R"([{"type":1,"point":[1,0],"controlPoints":[]}])").empty());
    EXPECT_TRUE(DXPathCommand::replay(R"([{"type":0,"point":[1,0]}])").empty());  // a key missing
}

TEST(DXHandwriteContextData, ConversionLeavesVersionOneAndEmptyPathsAlone) {
    DXHandwriteContextData done;
    done.visionCode = 1;
    done.lineWidth = 0.5;
    // Converting again would turn the width 0.5 into 0.005. The result is true only when something
    // was converted.
    EXPECT_FALSE(done.correctForOldVersionItemWithImageSize({100, 100}));
    EXPECT_EQ(done.lineWidth, 0.5);
    DXHandwriteContextData empty;
    empty.path = "[]";
    EXPECT_FALSE(empty.correctForOldVersionItemWithImageSize({100, 100}));
    // With no commands to convert, the stroke also keeps version 0 and is not marked as done.
    EXPECT_EQ(empty.visionCode, 0);
}

}  // namespace
