#pragma once
// The page shown right after a document has been saved into the library, in
// its first form: the document's name, its first page and a close button.
// Openers already present it the way the full result page will be presented
// (showPreviewResultPageWithModel), so the full page replaces this one in place.

#include "Model/DXImageFolderAgg.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>

class DXPreviewResultViewController : public pf::ViewController {
public:
    // Answers true when it has closed the page itself.
    using CloseHandler = std::function<bool()>;

    std::string className() const override { return "DXPreviewResultViewController"; }
    DXImageFolderAggPtr folderModel;
    bool shouldShowAd = false;
    CloseHandler onCloseClick;

    void viewDidLoad() override;
    // The close button: the handler, else (or when it answers false) the
    // page dismisses its own navigation controller.
    void closeAction();
    const std::shared_ptr<pf::Button>& closeButton() const { return closeButton_; }

private:
    std::shared_ptr<pf::Label> nameLabel_;
    std::shared_ptr<pf::ImageView> pageView_;
    std::shared_ptr<pf::Button> closeButton_;
};

// Presents the result page of `model` full screen in the app's navigation
// controller, from `receiver` when it is a navigation controller, else from
// its navigation controller; nothing without one.
void showPreviewResultPageWithModel(pf::ViewController& receiver, const DXImageFolderAggPtr& model, bool shouldShowAd,
                                    bool animated, DXPreviewResultViewController::CloseHandler onCloseClick);
