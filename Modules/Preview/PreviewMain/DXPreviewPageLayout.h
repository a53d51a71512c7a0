#pragma once
// The layout the thin preview screens share: the document's name at the top,
// one page image filling the middle (read off the main thread) and a close
// button at the bottom.

#include "Model/DXImageFolderAgg.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <string>

struct DXPreviewPageLayout {
    std::shared_ptr<pf::Label> nameLabel;
    std::shared_ptr<pf::ImageView> pageView;
    std::shared_ptr<pf::Button> closeButton;

    // Builds the views into `owner`'s view; identifiers are `prefix` + ".name",
    // ".page" and ".close". The page of `model` at `pageIndex` is shown
    // unless the document is locked; `close` runs on the button's tap while
    // `owner` lives.
    static DXPreviewPageLayout build(pf::ViewController& owner, const DXImageFolderAggPtr& model, long pageIndex,
                                     const std::string& prefix, std::function<void(pf::ViewController&)> close);
};
