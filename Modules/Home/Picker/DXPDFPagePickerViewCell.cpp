/*
 * Fills a row at once with the page's number and lets the picture follow from the render queue.
 */
#include "Modules/Home/Picker/DXPDFPagePickerViewCell.h"


void DXPDFPagePickerViewCell::configure(const DXPDFPageImagePtr& page) {
    page_ = page;
    // Cells are reused, so the old picture must go first or it would stand beside the new number
    // until drawing ends.
    pageImageView->setImage(nullptr);
    indexLabel->setText(page ? std::to_string(page->index) : std::string());
    if (!page) return;
    std::weak_ptr<pf::View> weak = weak_from_this();
    std::weak_ptr<DXPDFPageImage> asked = page;
    // Drawing never runs on the main thread.
    DXPDFPageImage::renderQueue().addOperation([page, weak, asked] {
        page->loadImage(false, [weak, asked](pf::ImagePtr image) {
            auto cell = std::static_pointer_cast<DXPDFPagePickerViewCell>(weak.lock());
            if (cell && cell->page_ && cell->page_ == asked.lock()) cell->pageImageView->setImage(image);
        });
    });
}
