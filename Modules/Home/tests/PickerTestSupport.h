#pragma once
// Shared by the picker and library-tool tests: the home fixture plus taps on
// grid rows, the top alert's text and the pickers on screen.

#include "Modules/Home/Picker/DXFolderImagePickerCollectionViewCell.h"
#include "Modules/Home/Picker/DXFolderImagePickerViewController.h"
#include "Modules/Home/tests/HomeTestSupport.h"
#include "Platform/UI/AlertController.h"

#include <optional>
#include <string>

namespace hometest {

class PickerTest : public HomeTest {
protected:
    // Taps the item as a finger would, scrolling it on screen first.
    void tapRow(pf::CollectionView& cv, pf::IndexPath path) {
        cv.scrollToItem(path, pf::ScrollPosition::CenteredVertically);
        driver.run(0);
        auto cell = cv.cellForItem(path);
        ASSERT_TRUE(cell) << "no cell at " << path.section << "/" << path.item;
        ASSERT_TRUE(driver.tap(cell.get()));
        driver.run(0.1);
    }
    std::optional<std::string> alertText() {
        auto* alert = driver.topAlert();
        if (!alert) return std::nullopt;
        return alert->message() ? alert->message() : alert->alertTitle();
    }
    void closeAlert() {
        if (auto* alert = driver.topAlert()) driver.tapAlertAction(alert->actions().front().title);
        driver.run(1);
    }
    static std::string nextTitle(DXBackNextTitleNaviBarProtocol& bar) {
        auto button = bar.nextButton();
        return button ? button->titleForState(pf::ControlStateNormal).value_or("") : "<none>";
    }
    static bool nextEnabled(DXBackNextTitleNaviBarProtocol& bar) {
        auto button = bar.nextButton();
        return button && button->isEnabled();
    }
    // The navigation controller the home presents, if any.
    std::shared_ptr<pf::NavigationController> presentedNavigation() {
        return std::dynamic_pointer_cast<pf::NavigationController>(navigation->presentedViewController());
    }
};

}  // namespace hometest
