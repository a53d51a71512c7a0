// The launched app shows the real home grid over the stored library.

#include "AppFrame/Delegate/AppMain.h"
#include "AppFrame/Delegate/AppMainServices.h"
#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployer.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Modules/Home/DXHomeModule.h"
#include "Modules/Home/Main/DXHomeFolderCollectionViewCell.h"
#include "Modules/Home/Main/DXHomeViewController.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UITestDriver.h"
#include "Platform/UI/Window.h"
#include "AppFrame/Delegate/tests/AppLaunchFixture.h"
#include "bench/support/SampleLibrary.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Both the services and the document list are process-wide singletons, so this fixture installs
// the home module for each test and puts both back afterwards. Each test must load the list before
// it launches the app.
class HomeLaunchTest : public fwtest::AppLaunchFixture {
protected:
    void SetUp() override {
        AppLaunchFixture::SetUp();
        DXHomeModule::install(AppMainServices::shared());
    }
    void TearDown() override {
        // Work still queued on the main loop gets up to ten seconds to run while the app exists.
        // The base teardown comes next, and only then are the services reset and the list cleared,
        // so late tasks don't meet the default services.
        pf::RunLoop::main().runFor(10);
        AppLaunchFixture::TearDown();
        AppMainServices::shared() = AppMainServices::defaults();
        DXImageFolderArrayAgg::shared().list.clear();
    }
    // Null means that the root is not a navigation controller or that its first screen is not the
    // home grid, so callers assert on the result before using it.
    std::shared_ptr<DXHomeViewController> launchedHome() {
        auto navigation = std::dynamic_pointer_cast<pf::NavigationController>(app->window()->rootViewController());
        if (!navigation) return nullptr;
        return std::dynamic_pointer_cast<DXHomeViewController>(navigation->viewControllers().front());
    }

};

}  // namespace

// The order matters: the library is written to disk, then read into the shared list, then the app
// starts over it. With a folder at every fourth slot, three documents come first and the folder
// lands at index 3, hence "Folder 3".
TEST_F(HomeLaunchTest, TheLaunchedAppShowsTheStoredLibraryAsTheHomeGrid) {
    samplelib::Options o;
    o.documents = 4;
    o.folderEvery = 4;
    samplelib::write(o);
    DXImageFolderArrayAgg::shared().loadConfig();
    app = AppMain::launch();
    pf::UITestDriver driver(app->window());
    driver.run(5);
    auto home = launchedHome();
    ASSERT_TRUE(home) << "the root's first screen is the home grid";
    EXPECT_EQ(home->cellModels.size(), 4u);
    EXPECT_TRUE(driver.findByText("Scan 1000"));
    EXPECT_TRUE(driver.findByText("Folder 3"));
    EXPECT_TRUE(home->emptyBGView->isHidden());
    auto names = DXAnalyticsService::shared().eventNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), DXHomeViewController::kHomeShowEvent), 1)
        << "sent once, when the launch screen went away over the visible home";
}

// No library is written, so loading finds nothing to list. The empty state brings its own
// invitation to scan, and the add button must not be there beside it.
TEST_F(HomeLaunchTest, AnEmptyRootLaunchesIntoTheEmptyState) {
    DXImageFolderArrayAgg::shared().loadConfig();
    app = AppMain::launch();
    pf::UITestDriver driver(app->window());
    driver.run(5);
    auto home = launchedHome();
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->cellModels.empty());
    EXPECT_TRUE(driver.findByText("Start to scan"));
    EXPECT_FALSE(driver.findByIdentifier("home.add"));
}
