#pragma once
// The home screen tests' fixture: a fresh sandbox with a library written in
// its stored forms, the shared library reloaded from it, and the real home
// screen inside the app's navigation controller as the window's root.

#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "AppFrame/Toolbox/DXBaseNavigationController.h"
#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployer.h"
#include "Cellarbase/Sources/DevKit/Language/LocalizableStrings.h"
#include "Cellarbase/Sources/DevKit/Lifecycle/ViewLifecycler.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Model/DXImageFolderGlobalQueue.h"
#include "Model/DXImageFolderSearchMetaObj.h"
#include "Modules/Home/Main/DXHomeFolderCollectionViewCell.h"
#include "Modules/Home/Main/DXHomeViewController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/tests/UITestFixture.h"
#include "bench/support/SampleLibrary.h"

#include <algorithm>
#include <string>
#include <vector>

namespace hometest {

class HomeTest : public fwtest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        DXAnalyticsService::shared().reset();
        DXToast2::resetForTesting();
        LocalizableStrings::installBundled();
        if (!ViewLifecycler::isInstalled()) ViewLifecycler::install();
        AppDeployer::resetCustomTask();
        DXHomeViewController::didFirstAppear() = true;  // no leftover-draft check unless a test asks
        DXHomeViewController::pendingActivityComponents().reset();
    }
    void TearDown() override {
        settle();
        home.reset();
        navigation.reset();
        UITest::TearDown();
        DXImageFolderArrayAgg::shared().list.clear();
    }

    // Writes the library, reloads the shared one from it and shows the home.
    std::vector<std::string> showHome(const samplelib::Options& options) {
        auto names = options.documents > 0 ? samplelib::write(options) : std::vector<std::string>{};
        DXImageFolderArrayAgg::shared().loadConfig();
        showHome();
        return names;
    }
    void showHome() {
        home = DXHomeViewController::make();
        navigation = std::make_shared<DXBaseNavigationController>(home);
        window->setRootViewController(navigation);
        driver.run(1);
        settle();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            pf::RunLoop::main().runUntilIdle();
            DXImageFolderGlobalQueue::waitUntilAllOperationsAreFinished();
            DXImageFolderSearchMetaObj::shared().waitForPendingAccesses();
            // Thumbnails decode on the shared queues and answer on the main one.
            pf::RunLoop::main().runUntil([] { return pf::RunLoop::main().backgroundWorkInFlight() == 0; }, 60);
            driver.run(0.5);
        }
    }

    // Runs the clock in small steps until `done`, for work that hops between
    // the library's queue and the main queue.
    // The library's queues run on real threads: on a loaded machine the
    // steps can run out before an import is written, so the last steps wait
    // in real time for the work in flight (and for `done`) before giving up,
    // a hop at a time: between hops no work is in flight until the main
    // queue has passed the work on.
    bool waitFor(const std::function<bool()>& done, int steps = 200) {
        for (int i = 0; i < steps; ++i) {
            if (done()) return true;
            driver.run(0.1);
        }
        for (int hop = 0; hop < 20 && !done(); ++hop) {
            pf::RunLoop::main().runUntil(
                [&] { return done() || pf::RunLoop::main().backgroundWorkInFlight() == 0; }, 30);
            driver.run(0.1);
        }
        return done();
    }
    std::vector<std::string> events() const { return DXAnalyticsService::shared().eventNames(); }
    long count(const std::string& event) const {
        auto e = events();
        return std::count(e.begin(), e.end(), event);
    }
    // Names of the grid's cells on screen, in item order.
    std::vector<std::string> gridNames() const {
        std::vector<std::string> names;
        auto paths = home->collectionView->indexPathsForVisibleItems();
        std::sort(paths.begin(), paths.end());
        for (const auto& p : paths) {
            auto cell = home->collectionView->cellForItem(p);
            if (auto d = std::dynamic_pointer_cast<DXHomeFolderCollectionViewCell>(cell)) names.push_back(d->titleLabel->text());
            else if (auto f = std::dynamic_pointer_cast<DXHomeFolderCell>(cell)) names.push_back(f->titleLabel->text());
        }
        return names;
    }
    std::vector<std::string> libraryNames() const {
        std::vector<std::string> names;
        for (const auto& item : DXImageFolderArrayAgg::shared().list) names.push_back(item->name());
        return names;
    }
    std::vector<std::string> storedTopLevel() const {
        std::vector<std::string> names;
        auto config = pf::plist::readFile(DXImageFolderArrayAgg::shared().configPath());
        if (!config) return names;
        for (const auto& e : (*config)["folders"].asArray())
            names.push_back(e["folderPath"].isString() ? e["folderPath"].asString() : e["name"].asString());
        return names;
    }
    DXImageFolderAggPtr documentNamed(const std::string& name) const {
        for (const auto& item : DXImageFolderArrayAgg::shared().list) {
            if (auto d = std::dynamic_pointer_cast<DXImageFolderAgg>(item); d && d->name() == name) return d;
            if (auto f = std::dynamic_pointer_cast<DXImageFolderVirtual>(item))
                for (const auto& d : f->folders)
                    if (d->name() == name) return d;
        }
        return nullptr;
    }
    void tapItem(long index) { home->didSelectItem(*home->collectionView, {0, index}); }
    std::shared_ptr<DXPreviewPasswordView> shownPasswordView() const {
        auto panel = home->passwordView;
        return panel && !panel->isHidden() ? panel : nullptr;
    }
    void typePin(const std::string& pin) {
        auto panel = home->passwordViewLazy();
        for (char c : pin) panel->insertText(std::string(1, c));
        driver.run(1);
    }

    std::shared_ptr<DXHomeViewController> home;
    std::shared_ptr<DXBaseNavigationController> navigation;
};

}  // namespace hometest
