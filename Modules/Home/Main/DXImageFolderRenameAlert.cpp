/*
 * Asks for a new name in a text dialog and applies it to a library item. The short showAlert
 * starts with the item's current name and passes on to the longer one, which takes the starting
 * text separately so that a refused name can be offered again. The OK action does the work: it
 * reads the field, calls the library, and then reports success or leads back to the dialog.
 */
#include "Modules/Home/Main/DXImageFolderRenameAlert.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "AppFrame/Widget/DXWidgetKitManager.h"
#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/TextField.h"

// A null model is allowed here: it passes an empty name on, and the longer overload returns
// without showing anything.
void DXImageFolderRenameAlert::showAlert(const DXImageFolderItemPtr& model, const pf::ViewControllerPtr& source,
                                         const std::string& eventSource) {
    showAlert(model, model ? model->name() : std::string(), source, eventSource);
}

void DXImageFolderRenameAlert::showAlert(const DXImageFolderItemPtr& model, const std::string& rename,
                                         const pf::ViewControllerPtr& source, const std::string& eventSource) {
    if (!model || !source) return;
    DXStatisticTool::trackEvent(kClickEvent, pf::Dictionary{{"from", eventSource}});
    auto alert = pf::AlertController::make(DXLanguageTool::localeWithKey("Rename"), std::string(), pf::AlertStyle::Alert);
    // The alert holds its actions, so a strong reference inside one would keep the alert alive
    // through itself.
    std::weak_ptr<pf::AlertController> weakAlert = alert;
    std::weak_ptr<pf::ViewController> weakSource = source;
    alert->addAction({DXLanguageTool::localeWithKey("OK"), pf::AlertActionStyle::Default,
                      [weakAlert, weakSource, model, eventSource] {
                          auto shown = weakAlert.lock();
                          if (!shown || shown->textFields().empty() || !shown->textFields().front()) return;
                          std::string text = shown->textFields().front()->text();
                          // An empty or unchanged name ends here, with no rename, no message and
                          // no event.
                          if (text.empty() || text == model->name()) return;
                          // A returned error means the name was refused; an empty result means the
                          // rename went through.
                          if (auto error = DXImageFolderArrayAgg::shared().renameWithName(text, model)) {
                              // The model is held strongly so that it is still there for the
                              // second try, but the screen only weakly: if it has gone, the dialog
                              // doesn't come back.
                              DXToast2::failure(error->localizedDescription(), [weakSource, model, text, eventSource] {
                                  if (auto src = weakSource.lock()) showAlert(model, text, src, eventSource);
                              });
                              return;
                          }
                          // A renamed folder sends two events, this one and the general success
                          // event below.
                          if (model->isFolder()) DXStatisticTool::trackEvent(kFolderSuccessEvent);
                          DXToast2::success(DXLanguageTool::localeWithKey("Rename succeed!"));
                          DXStatisticTool::trackEvent(kSuccessEvent);
                          DXWidgetKitManager::refreshWidgetKitData();
                      }});
    alert->addAction({DXLanguageTool::localeWithKey("Cancel"), pf::AlertActionStyle::Cancel,
                      [] { DXStatisticTool::trackEvent(kCancelEvent); }});
    alert->addTextField([rename](pf::TextField& field) {
        field.setText(rename);
        field.setAccessibilityIdentifier("rename.field");
    });
    source->presentViewController(alert, true);
    if (auto tint = pf::Color::named("fill_primary")) alert->view()->setTintColor(*tint);
}
