// The folder screen as the launched app reaches it: the host's module list,
// the real entry point, a library with a virtual folder on disk, and a tap
// on that folder in the home grid.

#include "AppFrame/Delegate/AppMain.h"
#include "AppFrame/Delegate/AppMainDelegate.h"
#include "AppFrame/Delegate/tests/AppLaunchFixture.h"
#include "Model/DXImageFolderPathVal.h"
#include "Modules/Home/Folder/DXHomeFolderViewController.h"
#include "Modules/Home/Main/DXHomeViewController.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/NavigationController.h"
#include "bench/support/SampleLibrary.h"
#include "tools/foliowright/FoliowrightModules.h"

#include <gtest/gtest.h>

namespace {

class FolderLaunchTest : public fwtest::AppLaunchFixture {};

TEST_F(FolderLaunchTest, TheHomeGridOpensTheFolderScreenWithTheFoldersDocuments) {
    samplelib::Options o;
    o.documents = 4;
    o.pagesPerDocument = 1;
    o.folderEvery = 3;
    o.folderSize = 2;
    samplelib::write(o);
    AppModules::install(foliowrightModules());
    app = AppMain::launch();
    pf::RunLoop::main().runFor(2);
    auto root = AppMainDelegate::rootNavigationController();
    auto home = std::dynamic_pointer_cast<DXHomeViewController>(root->viewControllers().front());
    ASSERT_TRUE(home);
    long folderItem = -1;
    for (std::size_t i = 0; i < home->cellModels.size(); ++i)
        if (home->cellModels[i]->folderModel->isFolder()) folderItem = long(i);
    ASSERT_GE(folderItem, 0);
    home->didSelectItem(*home->collectionView, {0, folderItem});
    pf::RunLoop::main().runFor(1);
    auto screen = std::dynamic_pointer_cast<DXHomeFolderViewController>(root->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->cellModels.size(), 2u);
    ASSERT_TRUE(screen->documentLabel->attributedText());
    EXPECT_EQ(screen->documentLabel->attributedText()->string(), screen->virtualModel->name());
    screen->backAction();
    pf::RunLoop::main().runFor(1);
    EXPECT_EQ(root->topViewController(), home);
}

}  // namespace
