/*
 * Checks the leak reports by building a small view tree, requesting a check, dropping some of the
 * strong references and running the main loop past the delay. What a test still holds at that
 * point counts as leaked, so the choice of reset() calls is the real input of each case. The
 * fixture collects the reported texts, and the tests compare them in full, including the order of
 * the lines.
 */
#include "Cellarbase/Sources/DevKit/LeakDetector/ViewLeakDetect.h"

#include "Platform/UI/tests/UITestFixture.h"

#include <gtest/gtest.h>

namespace {

struct Container : pf::View {};
struct Child : pf::View {};
struct Quiet : pf::View, ViewLeakDetect_ViewProtocol {
    bool ld_ignored() const override { return true; }
};
// A plain object, neither view nor controller, for the extra objects and for checkObjects.
struct Cache {
    int size = 0;
};
struct LeakyController : pf::ViewController {};
struct QuietController : pf::ViewController, ViewLeakDetect_ViewProtocol {
    bool ld_ignored() const override { return true; }
};

class ViewLeakDetectTest : public fwtest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // The limit and the reporter are statics shared by the whole process, so they are set
        // again for each test.
        ViewLeakDetect::maxReportCount() = 5;
        ViewLeakDetect::reporter() = [this](const std::string& text) { reports.push_back(text); };
    }
    void TearDown() override {
        // The reporter captures this test object, so it must not stay installed once the object is
        // gone.
        ViewLeakDetect::reporter() = nullptr;
        UITest::TearDown();
    }
    // A controller whose root view holds a container with two children.
    template <class C = LeakyController>
    std::shared_ptr<C> makeController() {
        auto vc = std::make_shared<C>();
        container = pf::makeView<Container>();
        first = pf::makeView<Child>();
        second = pf::makeView<Child>();
        container->addSubview(first);
        container->addSubview(second);
        // view() loads the root view here, so a later check finds a tree to record.
        vc->view()->addSubview(container);
        return vc;
    }
    // The tests ask for a delay of 1 second, so running for 2 passes the check.
    void runCheck() { pf::RunLoop::main().runFor(2); }

    std::vector<std::string> reports;
    // Strong references that keep these views alive after the controller has gone, until a test
    // resets them.
    std::shared_ptr<Container> container;
    std::shared_ptr<Child> first, second;
};

TEST_F(ViewLeakDetectTest, AFreedControllerWithFreedViewsReportsNothing) {
    auto vc = makeController();
    ViewLeakDetect::checkController(vc, {}, 1);
    vc.reset();
    container.reset();
    first.reset();
    second.reset();
    runCheck();
    EXPECT_TRUE(reports.empty());
}

TEST_F(ViewLeakDetectTest, ALiveControllerIsTheOnlyLine) {
    auto vc = makeController();
    ViewLeakDetect::checkController(vc, {}, 1);
    // Half of the 1 second delay.
    pf::RunLoop::main().runFor(0.5);
    EXPECT_TRUE(reports.empty());  // not before the delay
    runCheck();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], ViewLeakDetect::describe(*vc) + " --- LeakyController");
    EXPECT_EQ(reports[0].rfind("<LeakyController: 0x", 0), 0u);
}

TEST_F(ViewLeakDetectTest, ALeakedContainerHidesItsLeakedSubviews) {
    auto vc = makeController();
    ViewLeakDetect::checkController(vc, {}, 1);
    vc.reset();
    // These two resets free nothing: the container is still held and owns both children as
    // subviews. They are alive at the check, but the container's path is a prefix of theirs.
    first.reset();
    second.reset();
    runCheck();
    EXPECT_EQ(reports, std::vector<std::string>{"Container --- LeakyController.View.Container"});
}

TEST_F(ViewLeakDetectTest, ALeakedSubviewOfAFreedParentGetsItsOwnLine) {
    auto vc = makeController();
    auto cache = std::make_shared<Cache>();
    ViewLeakDetect::checkController(vc, {ViewLeakDetect::watch(cache)}, 1);
    vc.reset();
    // The container goes but second is still held. Its record kept the full path from the time of
    // the request, so the line names parents that no longer exist. The cache comes first because
    // extra objects are recorded before the views.
    container.reset();
    first.reset();
    runCheck();
    EXPECT_EQ(reports, std::vector<std::string>{"Cache --- LeakyController.Cache\n"
                                                "Child --- LeakyController.View.Container.Child"});
}

TEST_F(ViewLeakDetectTest, ReportsStopAtTheLimitWithAMark) {
    // One count above the limit of 5, one equal to it and one below. Seven and five both give five
    // lines and the mark; four gives four lines and no mark.
    for (int leaked : {7, 5, 4}) {
        reports.clear();
        auto owner = std::make_shared<Cache>();
        std::vector<std::shared_ptr<Cache>> objects;
        std::vector<ViewLeakDetect::Watched> watched;
        for (int i = 0; i < leaked; ++i) {
            objects.push_back(std::make_shared<Cache>());
            watched.push_back(ViewLeakDetect::watch(objects.back()));
        }
        ViewLeakDetect::checkObjects(ViewLeakDetect::watch(owner), watched, 1);
        // With a live owner the report would be a single line naming the owner.
        owner.reset();
        runCheck();
        ASSERT_EQ(reports.size(), 1u);
        std::string expected;
        for (int i = 0; i < std::min(leaked, 5); ++i) expected += (i ? "\n" : "") + std::string("Cache --- Cache.Cache");
        if (leaked >= 5) expected += "\n......";
        EXPECT_EQ(reports[0], expected) << leaked;
    }
}

TEST_F(ViewLeakDetectTest, IgnoredViewsHideTheirSubtreeAndIgnoredControllersOnlyTheirExtras) {
    auto vc = makeController();
    auto quiet = pf::makeView<Quiet>();
    auto inside = pf::makeView<Child>();
    quiet->addSubview(inside);
    vc->view()->addSubview(quiet);
    ViewLeakDetect::checkController(vc, {}, 1);
    vc.reset();
    container.reset();
    first.reset();
    second.reset();
    runCheck();
    EXPECT_TRUE(reports.empty());  // quiet and inside are alive but not recorded

    // This call puts new views into the fixture's members, and they stay alive through the check.
    // They are missing from the report because an ignored controller's view tree is not recorded,
    // while the cache still is.
    auto qc = makeController<QuietController>();
    auto cache = std::make_shared<Cache>();
    ViewLeakDetect::checkController(qc, {ViewLeakDetect::watch(cache)}, 1);
    qc.reset();
    runCheck();
    EXPECT_EQ(reports, std::vector<std::string>{"Cache --- QuietController.Cache"});
}

TEST_F(ViewLeakDetectTest, AControllerWhoseViewWasNeverLoadedRecordsOnlyTheExtras) {
    auto vc = std::make_shared<LeakyController>();
    auto cache = std::make_shared<Cache>();
    ViewLeakDetect::checkController(vc, {ViewLeakDetect::watch(cache)}, 1);
    EXPECT_FALSE(vc->isViewLoaded());
    vc.reset();
    runCheck();
    EXPECT_EQ(reports, std::vector<std::string>{"Cache --- LeakyController.Cache"});
}

TEST_F(ViewLeakDetectTest, WithoutAReporterReportsAreDropped) {
    // The controller stays alive through the check, so there is a text to report and the empty
    // reporter is what drops it.
    ViewLeakDetect::reporter() = nullptr;
    auto vc = makeController();
    ViewLeakDetect::checkController(vc, {}, 1);
    runCheck();
    EXPECT_TRUE(reports.empty());
}

}  // namespace
