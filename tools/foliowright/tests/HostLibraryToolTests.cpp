// A library tool as the host runs it: `--tool onEditMergeDocument` and a
// script that chooses two documents and their pages by what the screens
// show, with the host's module list and no hook replaced.

#include "AppFrame/Delegate/AppHostCommandLine.h"
#include "AppFrame/Delegate/tests/AppLaunchFixture.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Platform/Foundation/FileUtil.h"
#include "bench/support/SampleLibrary.h"
#include "tools/foliowright/FoliowrightModules.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

class HostLibraryToolTest : public fwtest::AppLaunchFixture {};

TEST_F(HostLibraryToolTest, AScriptMergesChosenPagesOfTwoDocumentsIntoANewOne) {
    samplelib::write({.documents = 3, .pagesPerDocument = 3});
    const auto script = sandbox.root() / "merge.txt";
    // Both documents' pages start chosen; page 2 of the first is let go.
    pf::file::writeAtomically(script, "tap Scan 1002\ntap Scan 1000\ntap Next(2)\nwait 1\ntap 1-2\ntap Merge(5)\n"
                                      "wait 5\n");
    std::ostringstream out, err;
    ASSERT_EQ(AppHostCommandLine::run({"--tool", "onEditMergeDocument", "--script", script.string(), "--tree"}, out, err,
                                      foliowrightModules()),
              AppHostCommandLine::kExitOK)
        << err.str();
    // The preview of the new document is on screen.
    EXPECT_NE(out.str().find("id=preview.name"), std::string::npos) << out.str();
    auto library = DXImageFolderArrayAgg::create();
    ASSERT_EQ(library->list.size(), 4u);
    auto merged = std::dynamic_pointer_cast<DXImageFolderAgg>(library->list.front());
    ASSERT_TRUE(merged);
    merged->loadPageList();
    EXPECT_EQ(merged->pageCount(), 5u);

    // A step that finds nothing to tap says so and fails the run.
    pf::file::writeAtomically(script, "tap Scan 9999\n");
    std::ostringstream out2, err2;
    EXPECT_EQ(AppHostCommandLine::run({"--tool", "onEditExtractDocument", "--script", script.string()}, out2, err2,
                                      foliowrightModules()),
              AppHostCommandLine::kExitFailure);
    EXPECT_NE(err2.str().find("nothing to tap labelled \"Scan 9999\""), std::string::npos) << err2.str();
}

}  // namespace
