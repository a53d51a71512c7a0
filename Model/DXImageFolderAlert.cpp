/*
 * Asks the library for a virtual folder and shows an alert whose text field holds the folder's
 * proposed name. OK moves the text from the field into the folder, has the library save it and
 * reports through the completion callback. Cancel only tracks an event, so the callback does not
 * run then, nor when there is no presenter.
 */
#include "Model/DXImageFolderAlert.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Platform/Graphics/Color.h"
#include "Platform/UI/AlertController.h"

void DXImageFolderAlert::showAlert(const pf::ViewControllerPtr& presenter, const std::any&, Completion completion,
                                   DXImageFolderArrayAgg* library) {
    if (!presenter) return;
    DXImageFolderArrayAgg& target = library ? *library : DXImageFolderArrayAgg::shared();
    // The name is proposed once, when the alert is built.
    auto folder = target.createVirtualFolder();
    auto alert = pf::AlertController::make(DXLanguageTool::localeWithKey("New Folder"), std::string(),
                                           pf::AlertStyle::Alert);
    // The alert holds its actions, so a strong capture of it in one of them would be a cycle that
    // keeps it alive. The library is held weakly because it may be gone before OK is tapped.
    std::weak_ptr<pf::AlertController> weakAlert = alert;
    std::weak_ptr<DXImageFolderArrayAgg> weakLibrary = target.weak_from_this();
    alert->addAction({DXLanguageTool::localeWithKey("OK"), pf::AlertActionStyle::Default,
                      [weakAlert, weakLibrary, folder, completion] {
                          auto shown = weakAlert.lock();
                          if (!shown || shown->textFields().empty() || !shown->textFields().front()) {
                              if (completion) completion(false, folder->name(), true);
                              return;
                          }
                          std::string text = shown->textFields().front()->text();
                          // True just for an emptied field, where the folder keeps its proposed
                          // name. Accepting the prefilled name unchanged reports false.
                          bool usedDefault = text.empty();
                          // Taken exactly as typed: no rename rules apply here.
                          if (!usedDefault) folder->setName(text);
                          if (auto library = weakLibrary.lock()) library->saveVirtualFolderWithFolder(folder);
                          if (completion) completion(true, folder->name(), usedDefault);
                      }});
    alert->addAction({DXLanguageTool::localeWithKey("Cancel"), pf::AlertActionStyle::Cancel,
                      [] { DXStatisticTool::trackEvent(kCancelEvent); }});
    std::string proposed = folder->name();
    alert->addTextField([proposed](pf::TextField& field) { field.setText(proposed); });
    presenter->presentViewController(alert, true);
    if (auto tint = pf::Color::named(kTintColorName)) alert->view()->setTintColor(*tint);
}
