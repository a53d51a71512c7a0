/*
 * Drives gesture recognisers, a zooming scroll view and collection views with synthetic touches,
 * and checks what they report. Each test hangs its views under the root view, performs gestures
 * through the driver, and compares recorded states, delegate calls, selections or offsets. The
 * delegates and data sources are small recorders whose fields a test may change between gestures.
 * Time is virtual, so the length of a press, the gap between taps and the speed of a swipe are
 * exact.
 */
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/tests/UITestFixture.h"

using namespace pf;

namespace {

class GestureTest : public fwtest::UITest {
protected:
    std::vector<GestureState> states;
    template <class G>
    std::shared_ptr<G> attach(View& v) {
        // The action appends the recogniser's state each time it fires. All recognisers attached
        // this way share one list, so tests clear it between steps.
        auto g = std::make_shared<G>([this](GestureRecognizer& r) { states.push_back(r.state()); });
        v.addGestureRecognizer(g);
        return g;
    }
};

class Refuser : public GestureRecognizerDelegate {
public:
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return false; }
};

}  // namespace

TEST_F(GestureTest, TapsCountAndFailWhenTheFingerMoves) {
    auto v = makeView<View>(Rect{0, 100, 390, 300});
    root->view()->addSubview(v);
    auto single = attach<TapGestureRecognizer>(*v);
    auto doubleTap = std::make_shared<TapGestureRecognizer>();
    doubleTap->numberOfTapsRequired = 2;
    int doubles = 0;
    doubleTap->addTarget([&](GestureRecognizer&) { ++doubles; });
    // The double-tap recogniser gets a view of its own, so that neither recogniser sees the
    // other's touches.
    auto other = makeView<View>(Rect{0, 500, 390, 300});
    root->view()->addSubview(other);
    other->addGestureRecognizer(doubleTap);
    driver.tap({100, 200});
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Recognized}));
    EXPECT_EQ(doubles, 0);
    states.clear();
    // An idle second keeps the next tap from being counted together with the one before it.
    RunLoop::main().runFor(1);
    driver.tap({100, 600});
    EXPECT_EQ(doubles, 0);
    driver.doubleTap({100, 600});
    EXPECT_EQ(doubles, 1);
    states.clear();
    RunLoop::main().runFor(1);
    // The finger travels 80 points, too far for a tap. The recogniser fails without calling its
    // action, which is why the list stays empty rather than holding a failed state.
    driver.drag({100, 200}, {180, 200});
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(single->state(), GestureState::Possible);  // reset after the sequence
}

TEST_F(GestureTest, LongPressAndPanGoThroughTheirStates) {
    auto v = makeView<View>(Rect{0, 100, 390, 300});
    root->view()->addSubview(v);
    attach<LongPressGestureRecognizer>(*v);
    // No minimum duration is set, so the default applies, which lies between the 0.3 s and 0.8 s
    // presses. The finger rests during the longer one, so there is no Changed between Began and
    // Ended.
    driver.longPress(v.get(), 0.3);  // too short
    EXPECT_TRUE(states.empty());
    driver.longPress(v.get(), 0.8);
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began, GestureState::Ended}));

    auto w = makeView<View>(Rect{0, 450, 390, 300});
    root->view()->addSubview(w);
    auto pan = std::make_shared<PanGestureRecognizer>();
    std::vector<Point> translations;
    states.clear();
    pan->addTarget([&](GestureRecognizer& g) {
        states.push_back(g.state());
        // The cast holds because this action is added to a pan recogniser only.
        translations.push_back(static_cast<PanGestureRecognizer&>(g).translationInView(w.get()));
    });
    w->addGestureRecognizer(pan);
    driver.drag({50, 500}, {150, 520}, 5);
    // Asserted rather than expected, since the lines below index into the list.
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), GestureState::Began);
    EXPECT_EQ(states[1], GestureState::Changed);
    EXPECT_EQ(states.back(), GestureState::Ended);
    // The translation covers the whole way from the touch-down point, (150 - 50, 520 - 500),
    // including the part travelled before the pan was recognised.
    EXPECT_EQ(translations.back(), (Point{100, 20}));

    // A delegate that refuses makes the gesture fail silently.
    auto refuser = std::make_shared<Refuser>();
    pan->setDelegate(refuser);
    states.clear();
    driver.drag({50, 500}, {150, 520}, 5);
    EXPECT_TRUE(states.empty());
}

TEST_F(GestureTest, PinchZoomsAScrollViewThroughItsDelegate) {
    class Zoomer : public ScrollViewDelegate {
    public:
        // A plain pointer that keeps nothing alive; the test holds the content view for as long as
        // it pinches.
        View* target = nullptr;
        std::vector<std::string> calls;
        View* viewForZoomingInScrollView(ScrollView&) override { return target; }
        void scrollViewWillBeginZooming(ScrollView&, View*) override { calls.push_back("begin"); }
        void scrollViewDidEndZooming(ScrollView&, View*, double scale) override { calls.push_back("end"); }
    };
    auto scroll = makeView<ScrollView>(Rect{0, 0, 390, 844});
    auto content = makeView<View>(Rect{0, 0, 390, 844});
    scroll->addSubview(content);
    scroll->setMaximumZoomScale(5);
    auto z = std::make_shared<Zoomer>();
    z->target = content.get();
    scroll->setDelegate(z);
    root->view()->addSubview(scroll);
    // Spreading the fingers from 100 to 200 points doubles the scale, and the content size grows
    // with it: 390 × 2 = 780 and 844 × 2 = 1688.
    driver.pinch({195, 400}, 100, 200);
    EXPECT_NEAR(scroll->zoomScale(), 2, 1e-9);
    EXPECT_EQ(scroll->contentSize(), (Size{780, 1688}));
    EXPECT_EQ(z->calls, (std::vector<std::string>{"begin", "end"}));
    // Starting from scale 2, a twentyfold spread asks for 40, far above the maximum of 5.
    driver.pinch({195, 400}, 100, 2000);
    EXPECT_EQ(scroll->zoomScale(), 5);  // clamped
}

namespace {
class Grid : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    // Has to agree with the collection view's own idea of the items, so a test that deletes one
    // lowers it too.
    long count = 100;
    int made = 0;
    std::vector<IndexPath> selected;
    long numberOfItems(CollectionView&, long) override { return count; }
    CollectionViewCellPtr cellForItem(CollectionView& cv, IndexPath p) override {
        auto cell = cv.dequeueReusableCell("cell", p);
        cell->setTag(int(p.item));
        return cell;
    }
    void didSelectItem(CollectionView&, IndexPath p) override { selected.push_back(p); }
};
}  // namespace

TEST_F(GestureTest, CollectionViewReusesCellsAndSelectsByTap) {
    auto cv = makeView<CollectionView>(Rect{0, 0, 390, 844});
    auto grid = std::make_shared<Grid>();
    // Counts the cells really built, which tells new cells from reused ones.
    int factoryCalls = 0;
    cv->registerCell("cell", [&] { ++factoryCalls; return std::make_shared<CollectionViewCell>(); });
    cv->collectionViewLayout()->itemSize = {100, 100};
    cv->collectionViewLayout()->minimumInteritemSpacing = 10;
    cv->collectionViewLayout()->minimumLineSpacing = 10;
    cv->setDataSource(grid);
    cv->setCollectionDelegate(grid);
    root->view()->addSubview(cv);
    driver.settle();
    // 3 per row (3 × 100 + 2 × 10 = 320 ≤ 390), rows 110 apart: 8 rows touch 844 points.
    EXPECT_EQ(cv->indexPathsForVisibleItems().size(), 24u);
    EXPECT_EQ(factoryCalls, 24);
    // 100 items at 3 per row make 34 rows, the last with a single item. Spacing lies between rows
    // only, hence one gap of 10 is taken off: 3730.
    EXPECT_EQ(cv->contentSize().height, 34 * 110 - 10);

    // Ten rows of 110, so row 10 with item 30 comes to the top. Rows 0 to 7 end at 870 and are all
    // out of sight, which frees 24 cells for the 24 new items.
    cv->setContentOffset({0, 1100});
    driver.settle();
    EXPECT_EQ(factoryCalls, 24);  // every new cell came from the pool
    EXPECT_EQ(cv->indexPathsForVisibleItems().front(), (IndexPath{0, 30}));

    driver.tap({50, 50});  // first visible row
    ASSERT_EQ(grid->selected.size(), 1u);
    EXPECT_EQ(grid->selected[0], (IndexPath{0, 30}));
    // Removing item 0 moves the selected item 30 to 29, and the selection has to follow it. The
    // count drops before the driver settles, so the next layout finds 99 items.
    cv->deleteItems({{0, 0}});
    grid->count = 99;
    driver.settle();
    EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 29}}));
}

namespace {
// Two sections under headers; refuses every new selection.
class HeaderedGrid : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    // Selections are accepted until a test sets this.
    bool refuse = false;
    int asked = 0;
    long numberOfSections(CollectionView&) override { return 2; }
    long numberOfItems(CollectionView&, long section) override { return section == 0 ? 2 : 3; }
    CollectionViewCellPtr cellForItem(CollectionView& cv, IndexPath p) override { return cv.dequeueReusableCell("cell", p); }
    CollectionReusableViewPtr viewForSupplementaryElement(CollectionView& cv, const std::string& kind, IndexPath p) override {
        auto header = cv.dequeueReusableSupplementaryView(kind, "header", p);
        // Offset by one so that section 0 doesn't end up with tag 0, which would look like a tag
        // nobody set.
        header->setTag(int(p.section) + 1);
        return header;
    }
    bool shouldSelectItem(CollectionView&, IndexPath) override { ++asked; return !refuse; }
};
}  // namespace

TEST_F(GestureTest, CollectionViewHeadersTakeABandAboveEachSectionAndDeselectingIsNotAsked) {
    auto cv = makeView<CollectionView>(Rect{0, 0, 390, 844});
    auto grid = std::make_shared<HeaderedGrid>();
    cv->collectionViewLayout()->itemSize = {390, 100};
    cv->collectionViewLayout()->minimumLineSpacing = 0;
    // Only the height matters for vertical scrolling; the header still spans the full 390 points,
    // as the frames below show.
    cv->collectionViewLayout()->headerReferenceSize = {0, 40};
    cv->allowsMultipleSelection = true;
    cv->setDataSource(grid);
    cv->setCollectionDelegate(grid);
    root->view()->addSubview(cv);
    cv->layoutIfNeeded();
    EXPECT_EQ(*cv->frameForHeader(0), (Rect{0, 0, 390, 40}));
    EXPECT_EQ(cv->frameForItem({0, 0})->minY(), 40);
    // Section 0 takes 40 for its header and 2 × 100 for its items, so section 1 starts at 240 and
    // its first item at 280.
    EXPECT_EQ(*cv->frameForHeader(1), (Rect{0, 240, 390, 40}));
    EXPECT_EQ(cv->frameForItem({1, 0})->minY(), 280);
    auto header = cv->supplementaryView(kCollectionElementKindSectionHeader, {1, 0});
    ASSERT_TRUE(header);
    EXPECT_EQ(header->tag(), 2);
    EXPECT_EQ(header->superview(), cv.get());
    // A reload hands the same header views out again rather than making new ones.
    cv->reloadData();
    cv->layoutIfNeeded();
    EXPECT_EQ(cv->supplementaryView(kCollectionElementKindSectionHeader, {1, 0})->tag(), 2);

    driver.tap(cv->cellForItem({1, 1}).get());
    ASSERT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath>{{1, 1}}));
    grid->refuse = true;
    driver.tap(cv->cellForItem({0, 0}).get());
    EXPECT_EQ(cv->indexPathsForSelectedItems().size(), 1u);
    // Taken after the refused tap, which also asked. The last tap must leave it unchanged:
    // deselecting goes through without a question, even while the grid refuses.
    const int askedBefore = grid->asked;
    driver.tap(cv->cellForItem({1, 1}).get());
    EXPECT_TRUE(cv->indexPathsForSelectedItems().empty());
    EXPECT_EQ(grid->asked, askedBefore);
}

namespace {
// Pages one item per swipe and remembers the velocity it was given.
class PagingLayout : public CollectionViewFlowLayout {
public:
    Point lastVelocity;
    Point targetContentOffsetForProposedContentOffset(Point proposed, Point velocity) override {
        lastVelocity = velocity;
        // Counts from the page where the finger let go, not from the proposed offset, so a swipe
        // moves one page however fast it is. Let go at 100 with pages of 390, 100 / 390 rounds to
        // 0, and a velocity above 0.3 makes it page 1, offset 390.
        double page = std::round(collectionView()->contentOffset().x / itemSize.width);
        if (velocity.x > 0.3) page += 1;
        if (velocity.x < -0.3) page -= 1;
        // Keeps a backward swipe on the first page from aiming at a negative offset.
        return {std::max(0.0, page) * itemSize.width, proposed.y};
    }
};
}  // namespace

// Layouts get the content's velocity, as the platform gives it: a quick
// swipe to the left scrolls forward (positive x), one to the right back.
TEST_F(GestureTest, ASwipeHandsLayoutsTheContentsVelocity) {
    auto cv = makeView<CollectionView>(Rect{0, 0, 390, 300});
    auto grid = std::make_shared<Grid>();
    auto layout = std::make_shared<PagingLayout>();
    layout->itemSize = {390, 300};
    // Without spacing a page is exactly one item wide, which the layout's multiplication by
    // itemSize.width relies on.
    layout->minimumInteritemSpacing = 0;
    layout->minimumLineSpacing = 0;
    layout->scrollDirection = ScrollDirection::Horizontal;
    cv->setCollectionViewLayout(layout);
    cv->registerCell("cell", [] { return std::make_shared<CollectionViewCell>(); });
    grid->count = 5;
    cv->setDataSource(grid);
    root->view()->addSubview(cv);
    driver.settle();
    // A 100-point drag is less than half a page, so rounding alone would fall back to 0; reaching
    // 390 proves that the velocity was used.
    driver.drag({300, 150}, {200, 150}, 5, 0.1);
    EXPECT_GT(layout->lastVelocity.x, 0.3);
    EXPECT_EQ(cv->contentOffset().x, 390);
    driver.drag({100, 150}, {200, 150}, 5, 0.1);
    EXPECT_LT(layout->lastVelocity.x, -0.3);
    EXPECT_EQ(cv->contentOffset().x, 0);
}
