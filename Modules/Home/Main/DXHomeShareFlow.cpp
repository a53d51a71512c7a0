/*
 * Runs the two waiting steps of a share: a sheet that turns the tapped export format into a share
 * type and a name, and a walk over the documents that asks for PINs one at a time. The walk has no
 * loop: each answer from the panel starts the next step, so the call can return while a question
 * is still open, and its lists live on the heap, shared by the steps.
 */
#include "Modules/Home/Main/DXHomeShareFlow.h"

#include "Modules/Home/Main/DXHomeViewControllerSupport.h"
#include "Modules/Home/Neighbours/DXHomeNeighbourScreens.h"
#include "Platform/UI/AlertController.h"

namespace DXHomeShareFlow {

using homesupport::localized;

void presentFormatSheet(pf::ViewController& from,
                        std::function<void(const std::string&, const std::string&)> chosen) {
    DXShareDocumentManager::applyFormatSetting(DXExportFormatSettingsVal::selectedFormatSetting(false));
    auto sheet = pf::AlertController::make(localized("Export as"), std::nullopt, pf::AlertStyle::ActionSheet);
    for (const auto& format : DXExportFormatSettingsVal::formatSettings()) {
        const bool jpg = format.type == DXExportFormatSetting::Type::jpg;
        sheet->addAction({std::string(jpg ? "JPG" : "PDF") + " " + format.name, pf::AlertActionStyle::Default,
                          [chosen, jpg, name = format.name] { if (chosen) chosen(jpg ? "jpg" : "pdf", name); }});
    }
    sheet->addAction({localized("Cancel"), pf::AlertActionStyle::Cancel, nullptr});
    from.presentViewController(sheet, true);
    if (auto tint = pf::Color::named("fill_primary")) sheet->view()->setTintColor(*tint);
}

void unlockInTurn(std::vector<DXImageFolderAggPtr> documents, const std::shared_ptr<DXPreviewPasswordView>& panel,
                  const pf::ViewPtr& host, std::function<void(std::vector<DXImageFolderAggPtr>)> done) {
    auto pending = std::make_shared<std::vector<DXImageFolderAggPtr>>(std::move(documents));
    auto unlocked = std::make_shared<std::vector<DXImageFolderAggPtr>>();
    auto step = std::make_shared<std::function<void(std::size_t)>>();
    // The function holds only a weak pointer to itself; a strong one would be a cycle that never
    // frees it.
    std::weak_ptr<std::function<void(std::size_t)>> weakStep = step;
    std::weak_ptr<DXPreviewPasswordView> weakPanel = panel;
    std::weak_ptr<pf::View> weakHost = host;
    // The panel's completion keeps the next step alive while it waits.
    *step = [pending, unlocked, weakStep, weakPanel, weakHost, done](std::size_t i) {
        if (i >= pending->size()) {
            if (done) done(*unlocked);
            return;
        }
        auto doc = (*pending)[i];
        auto pin = doc->password().value_or("");
        auto next = weakStep.lock();
        auto panel = weakPanel.lock();
        // An unlocked document, or a locked one with an empty PIN, passes without a question.
        if (!doc->isLocked() || pin.empty()) {
            unlocked->push_back(doc);
            if (next) (*next)(i + 1);
            return;
        }
        if (!panel) return;
        panel->showPasswordViewInView(weakHost.lock(), DXPasswordViewType::confirm, pin, localized("Unlock Document"),
                                      localized("Enter PIN to unlock"),
                                      [next, unlocked, doc, i](DXPasswordViewBackType type, const std::string&) {
                                          // `fail` stays at the same document. `done` adds it and
                                          // moves on; other results only move on. With A and C
                                          // unlocked and B locked, cancelling B hands {A, C} to
                                          // the caller.
                                          if (type == DXPasswordViewBackType::fail) return;
                                          if (type == DXPasswordViewBackType::done) unlocked->push_back(doc);
                                          if (next) (*next)(i + 1);
                                      });
    };
    (*step)(0);
}

}  // namespace DXHomeShareFlow
