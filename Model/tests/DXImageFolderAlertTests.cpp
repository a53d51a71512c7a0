// The New Folder alert.

#include "Model/DXImageFolderAlert.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <gtest/gtest.h>

namespace {

// Shows the alert, fills in its text field, taps a button and hands back what the completion
// reported. The answer helper does this for one alert at a time, and the tests then compare its
// result with the library's list. The run loop has to turn after showing and after tapping, before
// either outcome is looked at.
class NewFolderAlert : public fwtest::UITest {
protected:
    struct Result {
        bool success;
        std::string name;
        bool usedDefault;
    };
    // No typed value leaves the proposed name in the field, while an empty string clears it; the
    // two lead to different results. Nothing is returned if the completion did not run.
    std::optional<Result> answer(DXImageFolderArrayAgg& library, const std::optional<std::string>& typed,
                                 const std::string& action = "OK") {
        std::optional<Result> result;
        DXImageFolderAlert::showAlert(root, {}, [&](bool ok, const std::string& name, bool def) {
            result = Result{ok, name, def};
        }, &library);
        pf::RunLoop::main().runFor(1);
        auto alert = driver.topAlert();
        EXPECT_TRUE(alert);
        if (!alert) return result;
        EXPECT_EQ(alert->alertTitle(), "New Folder");
        EXPECT_EQ(alert->actions().size(), 2u);
        if (typed) alert->textFields().at(0)->setText(*typed);
        EXPECT_TRUE(driver.tapAlertAction(action));
        pf::RunLoop::main().runFor(1);
        return result;
    }
};

TEST_F(NewFolderAlert, OkSavesTheFolderAtTheTopAsTyped) {
    auto library = DXImageFolderArrayAgg::create();
    auto first = answer(*library, std::nullopt);  // the proposed name stays in the field
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->success);
    EXPECT_EQ(first->name, "Untitled folder");
    EXPECT_FALSE(first->usedDefault);

    auto empty = answer(*library, std::string());
    ASSERT_TRUE(empty);
    // "Untitled folder" is taken by now, so the default gets a number.
    EXPECT_EQ(empty->name, "Untitled folder 1");
    EXPECT_TRUE(empty->usedDefault);

    // Blanks, a slash and a repeated name are all kept as typed.
    for (const char* typed : {"   ", "a/b", "a/b"}) {
        auto r = answer(*library, std::string(typed));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->name, typed);
    }
    // One proposed, one default and three typed names; the newest stands first.
    ASSERT_EQ(library->list.size(), 5u);
    EXPECT_EQ(library->list.front()->name(), "a/b");
    EXPECT_EQ(library->list[1]->name(), "a/b");
}

TEST_F(NewFolderAlert, CancelSavesNothing) {
    auto library = DXImageFolderArrayAgg::create();
    auto r = answer(*library, std::string("Ignored"), "Cancel");
    // Cancel doesn't call the completion at all, not even with false.
    EXPECT_FALSE(r);
    EXPECT_TRUE(library->list.empty());
}

}  // namespace
